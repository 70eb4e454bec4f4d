#include "core/history/LostClips.h"

#include "core/files/PrivateFiles.h"
#include "core/program/ShellPaths.h"
#include "core/util/Version.h"

#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/numformatter.h>
#include <wx/tokenzr.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace {

// The keys, in the history's settings group and in a note alike, in the
// order of LostClips's counts: the clips lost, and those written down as at
// risk when an end began.
constexpr std::array<const char*, 4> kLostKeys = {"ClipsLostAwaitingPassword", "ClipsLostHistoryBusy",
                                                  "ClipsLostHistoryReadOnly", "ClipsLostProgramEnded"};
constexpr std::array<const char*, 4> kAtRiskKeys = {"ClipsAtRiskAwaitingPassword", "ClipsAtRiskHistoryBusy",
                                                    "ClipsAtRiskHistoryReadOnly", "ClipsAtRiskProgramEnded"};
constexpr const char* kAfterId = "ClipsAtRiskAfterId";
constexpr const char* kFile = "file";
// A note is a few lines; anything larger is no note of ours.
constexpr wxFileOffset kNoteMostBytes = 64 * 1024;

long& Count(LostClips& lost, std::size_t i)
{
    switch (i) {
    case 0: return lost.awaitingPassword;
    case 1: return lost.busy;
    case 2: return lost.readOnly;
    default: return lost.ended;
    }
}

long CountOf(const LostClips& lost, std::size_t i)
{
    return Count(const_cast<LostClips&>(lost), i);
}

// What a note holds for its history.
struct Note
{
    LostClips lost;
    ClipsAtRisk atRisk;
};

// One note per history file, named after its path (the path inside tells
// two paths of one name apart).
wxString NotePath(const wxString& stateFolder, const wxString& file)
{
    const wxScopedCharBuffer bytes = file.utf8_str();
    const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.length()));
    return stateFolder + wxString::Format("lost-clips-%08lx.txt", static_cast<unsigned long>(sum));
}

// The counts of the note for `file`; nothing when there is none, it names
// another file, or it is no regular file.
Note ReadNote(const wxString& path, const wxString& file)
{
    struct stat st{};
    if (lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kNoteMostBytes)
        return {};
    wxFFile in(path, "rb");
    wxString text;
    if (!in.IsOpened() || !in.ReadAll(&text, wxConvUTF8))
        return {};
    Note read;
    bool ours = false;
    wxStringTokenizer lines(text, "\n");
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        const wxString key = line.BeforeFirst('=');
        const wxString value = line.AfterFirst('=');
        long count = 0;
        long long id = 0;
        if (key == kFile)
            ours = value == file;
        else if (key == kAfterId && value.ToLongLong(&id) && id >= 0)
            read.atRisk.afterId = id;
        for (std::size_t i = 0; i < kLostKeys.size(); ++i) {
            if (key == kLostKeys[i] && value.ToLong(&count))
                Count(read.lost, i) = BoundedLostCount(count);
            else if (key == kAtRiskKeys[i] && value.ToLong(&count))
                Count(read.atRisk.counts, i) = BoundedLostCount(count);
        }
    }
    return ours ? read : Note();
}

// The note written anew, or removed once it holds nothing.
bool WriteNote(const wxString& stateFolder, const wxString& path, const wxString& file, const Note& note)
{
    if (!note.lost.Any() && !note.atRisk.counts.Any())
        return !wxFileName::FileExists(path) || wxRemoveFile(path);
    const wxScopedCharBuffer name = file.utf8_str();
    std::string text = std::string(kFile) + "=" + std::string(name.data(), name.length()) + "\n";
    for (std::size_t i = 0; i < kLostKeys.size(); ++i) {
        if (CountOf(note.lost, i) > 0)
            text += std::string(kLostKeys[i]) + "=" + std::to_string(CountOf(note.lost, i)) + "\n";
        if (CountOf(note.atRisk.counts, i) > 0)
            text += std::string(kAtRiskKeys[i]) + "=" + std::to_string(CountOf(note.atRisk.counts, i)) + "\n";
    }
    if (note.atRisk.counts.Any() && note.atRisk.afterId >= 0)
        text += std::string(kAfterId) + "=" + std::to_string(note.atRisk.afterId) + "\n";
    return EnsurePrivateFolder(stateFolder) && WriteFileAtomically(path, text.data(), text.size());
}

LostClips ReadCounts(const wxConfigBase& config, const wxString& group, const std::array<const char*, 4>& keys)
{
    LostClips counts;
    for (std::size_t i = 0; i < keys.size(); ++i)
        Count(counts, i) = BoundedLostCount(config.ReadLong(group + "/" + keys[i], 0));
    return counts;
}

void WriteCounts(wxConfigBase& config, const wxString& group, const std::array<const char*, 4>& keys,
                 const LostClips& counts)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const wxString key = group + "/" + keys[i];
        if (CountOf(counts, i) > 0)
            config.Write(key, CountOf(counts, i));
        else if (config.HasEntry(key))
            config.DeleteEntry(key);
    }
}

ClipsAtRisk ReadRecord(const wxConfigBase& config, const wxString& group)
{
    ClipsAtRisk record;
    record.counts = ReadCounts(config, group, kAtRiskKeys);
    const long id = config.ReadLong(group + "/" + kAfterId, -1);
    record.afterId = id >= 0 ? id : -1;
    return record;
}

void WriteRecord(wxConfigBase& config, const wxString& group, const ClipsAtRisk& record)
{
    WriteCounts(config, group, kAtRiskKeys, record.counts);
    const wxString key = group + "/" + kAfterId;
    if (record.counts.Any() && record.afterId >= 0)
        config.Write(key, long(record.afterId));
    else if (config.HasEntry(key))
        config.DeleteEntry(key);
}

// The clips of a record that the file does not hold; nothing while it
// cannot tell. The clips were stored in the order held, the one written
// last first; those held for a new password never were.
std::optional<LostClips> Settled(const ClipsAtRisk& record, const RowsAfter& rowsAfter)
{
    LostClips lost = record.counts;
    const long storable = lost.busy + lost.readOnly + lost.ended;
    if (storable == 0 || record.afterId < 0)
        return lost;
    const std::optional<long long> rows = rowsAfter ? rowsAfter(record.afterId) : std::nullopt;
    if (!rows)
        return std::nullopt;
    long stored = long(std::clamp<long long>(*rows, 0, storable));
    for (long* count : {&lost.ended, &lost.busy, &lost.readOnly}) {
        const long taken = std::min(*count, stored);
        *count -= taken;
        stored -= taken;
    }
    return lost;
}

// The folder of the notes passes the data folder's check (see
// EnsurePrivateFolder); nothing there yet is no note either.
bool NoteFolderIsPrivate(const wxString& stateFolder)
{
    struct stat st{};
    wxString folder = stateFolder;
    while (folder.length() > 1 && folder.EndsWith("/"))
        folder.RemoveLast();
    return lstat(folder.fn_str(), &st) == 0 && EnsurePrivateFolder(folder);
}

// A count in the notice: grouped as the language groups digits, and one at
// the bound as "or more".
wxString LostCountText(long count)
{
    const wxString number = wxNumberFormatter::ToString(count, wxNumberFormatter::Style_WithThousandsSep);
    return count >= LostClips::kMost ? wxString::Format(_("%s or more"), number) : number;
}

} // namespace

long BoundedLostCount(long count)
{
    return std::clamp(count, 0L, LostClips::kMost);
}

long AddLostCounts(long a, long b)
{
    a = BoundedLostCount(a);
    b = BoundedLostCount(b);
    return b > LostClips::kMost - a ? LostClips::kMost : a + b;
}

LostClips& LostClips::operator+=(const LostClips& more)
{
    awaitingPassword = AddLostCounts(awaitingPassword, more.awaitingPassword);
    busy = AddLostCounts(busy, more.busy);
    readOnly = AddLostCounts(readOnly, more.readOnly);
    ended = AddLostCounts(ended, more.ended);
    return *this;
}

wxString LostClipsStateFolder()
{
    return UserStateHome() + "/" + AppDisplayName() + "/";
}

LostClipsKept KeepLostClips(wxConfigBase& config, const wxString& group, const wxString& file, const LostClips& lost,
                            const wxString& stateFolder)
{
    if (!lost.Any())
        return LostClipsKept::InSettings;
    const LostClips before = ReadCounts(config, group, kLostKeys);
    LostClips all = before;
    all += lost;
    WriteCounts(config, group, kLostKeys, all);
    if (config.Flush())
        return LostClipsKept::InSettings;
    // Taken back: a later write of the settings would tell them twice.
    WriteCounts(config, group, kLostKeys, before);

    const wxString path = NotePath(stateFolder, file);
    Note note = ReadNote(path, file);
    note.lost += lost;
    return WriteNote(stateFolder, path, file, note) ? LostClipsKept::InStateFolder : LostClipsKept::Nowhere;
}

LostClipsKept KeepClipsAtRisk(wxConfigBase& config, const wxString& group, const wxString& file,
                              const ClipsAtRisk& atRisk, bool ownEarlier, const wxString& stateFolder)
{
    const LostClips before = ReadCounts(config, group, kLostKeys);
    const ClipsAtRisk earlier = ReadRecord(config, group);
    // One of an end before that no opening settled: its clips are lost.
    LostClips lost = before;
    if (!ownEarlier)
        lost += earlier.counts;
    WriteCounts(config, group, kLostKeys, lost);
    WriteRecord(config, group, atRisk);
    if (config.Flush())
        return LostClipsKept::InSettings;
    WriteCounts(config, group, kLostKeys, before);
    WriteRecord(config, group, earlier);

    const wxString path = NotePath(stateFolder, file);
    Note note = ReadNote(path, file);
    if (!ownEarlier)
        note.lost += note.atRisk.counts;
    note.atRisk = atRisk;
    return WriteNote(stateFolder, path, file, note) ? LostClipsKept::InStateFolder : LostClipsKept::Nowhere;
}

void SettleClipsAtRisk(wxConfigBase& config, const wxString& group, const wxString& file, LostClipsKept where,
                       const LostClips& lost, const ClipsAtRisk& stillAtRisk, const wxString& stateFolder)
{
    switch (where) {
    case LostClipsKept::InSettings: {
        const LostClips before = ReadCounts(config, group, kLostKeys);
        const ClipsAtRisk record = ReadRecord(config, group);
        LostClips all = before;
        all += lost;
        WriteCounts(config, group, kLostKeys, all);
        WriteRecord(config, group, stillAtRisk);
        if (!config.Flush()) {
            WriteCounts(config, group, kLostKeys, before);
            WriteRecord(config, group, record);
        }
        return;
    }
    case LostClipsKept::InStateFolder: {
        const wxString path = NotePath(stateFolder, file);
        Note note = ReadNote(path, file);
        note.atRisk = stillAtRisk;
        note.lost += lost;
        WriteNote(stateFolder, path, file, note);
        return;
    }
    case LostClipsKept::Nowhere: {
        LostClips all = lost;
        all += stillAtRisk.counts;
        KeepLostClips(config, group, file, all, stateFolder);
        return;
    }
    }
}

LostClips TakeLostClips(wxConfigBase& config, const wxString& group, const wxString& file,
                        const wxString& stateFolder, const RowsAfter& rowsAfter)
{
    const wxString path = NotePath(stateFolder, file);
    // A note in a folder that others may write, or reached through a link,
    // is none of ours.
    const Note note = NoteFolderIsPrivate(stateFolder) ? ReadNote(path, file) : Note();
    LostClips lost = ReadCounts(config, group, kLostKeys);
    lost += note.lost;
    for (const ClipsAtRisk& record : {ReadRecord(config, group), note.atRisk}) {
        const std::optional<LostClips> settled = Settled(record, rowsAfter);
        if (!settled)
            return {};
        lost += *settled;
    }
    WriteCounts(config, group, kLostKeys, LostClips());
    WriteRecord(config, group, ClipsAtRisk());
    if (note.lost.Any() || note.atRisk.counts.Any())
        wxRemoveFile(path);
    return lost;
}

wxString LostAtLastEndNotice(const LostClips& lost)
{
    wxString text;
    const auto add = [&text](long count, const wxString& sentence) {
        if (count > 0)
            text << (text.empty() ? "" : " ") << wxString::Format(sentence, LostCountText(count));
    };
    add(lost.awaitingPassword,
        wxPLURAL("%s copied clip was lost when the program ended last time: the history was waiting for its new "
                 "password.",
                 "%s copied clips were lost when the program ended last time: the history was waiting for its new "
                 "password.",
                 lost.awaitingPassword));
    add(lost.busy, wxPLURAL("%s copied clip could not be saved when the program ended last time: another program "
                            "was using the history database.",
                            "%s copied clips could not be saved when the program ended last time: another program "
                            "was using the history database.",
                            lost.busy));
    add(lost.readOnly, wxPLURAL("%s copied clip could not be saved when the program ended last time: the folder of "
                                "the history database was read-only.",
                                "%s copied clips could not be saved when the program ended last time: the folder of "
                                "the history database was read-only.",
                                lost.readOnly));
    add(lost.ended, wxPLURAL("%s copied clip was lost when the program ended last time: it ended before the clip was "
                             "saved.",
                             "%s copied clips were lost when the program ended last time: it ended before they were "
                             "saved.",
                             lost.ended));
    return text;
}
