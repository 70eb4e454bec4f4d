/*
 * Carries the counts of clips lost at one program end over to the next opening of their history.
 * KeepLostClips adds them to the settings and flushes; only when that fails does it undo its
 * changes and merge the counts into a note file. TakeLostClips empties both places and returns the
 * sum, which LostAtLastEndNotice turns into text. Counts read from either place are bounded before
 * they are added, so damaged or edited values cannot overflow a sum.
 */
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
#include <string>
#include <utility>

#include <sys/stat.h>

namespace {

// The keys, in the history's settings group and in a note alike.
constexpr const char* kAwaitingPassword = "ClipsLostAwaitingPassword";
constexpr const char* kBusy = "ClipsLostHistoryBusy";
constexpr const char* kReadOnly = "ClipsLostHistoryReadOnly";
constexpr const char* kFile = "file";
// A note is a few lines; anything larger is no note of ours.
constexpr wxFileOffset kNoteMostBytes = 64 * 1024;

// Points into `lost`, so the result lives no longer than that object. Null for an unknown key lets
// ReadNote skip the line.
long* CountOf(LostClips& lost, const wxString& key)
{
    return key == kAwaitingPassword ? &lost.awaitingPassword
           : key == kBusy           ? &lost.busy
           : key == kReadOnly       ? &lost.readOnly
                                    : nullptr;
}

// One note per history file, named after its path (the path inside tells
// two paths of one name apart).
wxString NotePath(const wxString& stateFolder, const wxString& file)
{
    const wxScopedCharBuffer bytes = file.utf8_str();
    const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.length()));
    // `stateFolder` must end with a slash: the name is appended to it as it is.
    return stateFolder + wxString::Format("lost-clips-%08lx.txt", static_cast<unsigned long>(sum));
}

// The counts of the note for `file`; nothing when there is none, it names
// another file, or it is no regular file.
LostClips ReadNote(const wxString& path, const wxString& file)
{
    // Stays at zero and is what every refusal returns; the counts gather in `read` until the whole
    // note has been seen.
    LostClips lost;
    struct stat st{};
    // lstat does not follow a link, so one in the note's place fails the regular-file test. The
    // size is checked before the whole file is read into memory.
    if (lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kNoteMostBytes)
        return lost;
    wxFFile in(path, "rb");
    wxString text;
    if (!in.IsOpened() || !in.ReadAll(&text, wxConvUTF8))
        return lost;
    LostClips read;
    bool ours = false;
    wxStringTokenizer lines(text, "\n");
    while (lines.HasMoreTokens()) {
        const wxString line = lines.GetNextToken();
        // Split at the first '=' only, so a path may hold more of them: "file=/a=b" gives the key
        // "file" and the value "/a=b".
        const wxString key = line.BeforeFirst('=');
        const wxString value = line.AfterFirst('=');
        // A value that is no number leaves its count as it was; 5000000 is taken as 1000000.
        long count = 0;
        if (key == kFile)
            ours = value == file;
        else if (long* into = CountOf(read, key); into && value.ToLong(&count))
            *into = BoundedLostCount(count);
    }
    return ours ? read : lost;
}

// Reads a count and removes its entry, so that the same loss is not told twice.
long TakeKey(wxConfigBase& config, const wxString& key)
{
    const long count = BoundedLostCount(config.ReadLong(key, 0));
    if (config.HasEntry(key))
        config.DeleteEntry(key);
    return count;
}

// The folder of the notes passes the data folder's check (see
// EnsurePrivateFolder); nothing there yet is no note either.
bool NoteFolderIsPrivate(const wxString& stateFolder)
{
    struct stat st{};
    wxString folder = stateFolder;
    // With a slash at its end, lstat would follow a link and report the folder behind it. The
    // length test keeps "/" itself.
    while (folder.length() > 1 && folder.EndsWith("/"))
        folder.RemoveLast();
    // A missing folder ends the test at lstat, before EnsurePrivateFolder is asked.
    return lstat(folder.fn_str(), &st) == 0 && EnsurePrivateFolder(folder);
}

// A count in the notice: grouped as the language groups digits, and one at
// the bound as "or more".
wxString LostCountText(long count)
{
    const wxString number = wxNumberFormatter::ToString(count, wxNumberFormatter::Style_WithThousandsSep);
    // A count at the bound may be a sum that was cut off there, so the exact number is not known.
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
    // Compared by subtraction, before any sum is formed. With a = 999999 and b = 5 there is room
    // for 1, so the result is 1000000. Both being bounded first keeps the difference from going
    // negative.
    return b > LostClips::kMost - a ? LostClips::kMost : a + b;
}

LostClips& LostClips::operator+=(const LostClips& more)
{
    awaitingPassword = AddLostCounts(awaitingPassword, more.awaitingPassword);
    busy = AddLostCounts(busy, more.busy);
    readOnly = AddLostCounts(readOnly, more.readOnly);
    return *this;
}

wxString LostClipsStateFolder()
{
    return UserStateHome() + "/" + AppDisplayName() + "/";
}

LostClipsKept KeepLostClips(wxConfigBase& config, const wxString& group, const wxString& file, const LostClips& lost,
                            const wxString& stateFolder)
{
    // Nothing lost counts as kept: neither the settings nor the note is touched.
    if (!lost.Any())
        return LostClipsKept::InSettings;
    struct Count
    {
        const char* key;
        long count;
        // The bounded value found in the settings, needed to put it back if the flush fails.
        long before = 0;
    } counts[] = {{kAwaitingPassword, lost.awaitingPassword}, {kBusy, lost.busy}, {kReadOnly, lost.readOnly}};
    // Counts of zero write no entry. With 3 kept before and 2 lost now, 5 is written.
    for (Count& c : counts)
        if (c.count > 0) {
            c.before = BoundedLostCount(config.ReadLong(group + "/" + c.key, 0));
            config.Write(group + "/" + c.key, AddLostCounts(c.before, c.count));
        }
    if (config.Flush())
        return LostClipsKept::InSettings;
    // Taken back: a later write of the settings would tell them twice.
    for (const Count& c : counts) {
        // An entry that held a count gets it back; one that was absent or held nothing above zero
        // is removed.
        if (c.count > 0 && c.before > 0)
            config.Write(group + "/" + c.key, c.before);
        else if (c.count > 0)
            config.DeleteEntry(group + "/" + c.key);
    }

    const wxString path = NotePath(stateFolder, file);
    // The note is written anew as a whole, so what it already holds for this file must be added in
    // first.
    LostClips all = ReadNote(path, file);
    all += lost;
    // The path goes in as UTF-8, the encoding ReadNote decodes before it compares the path.
    const wxScopedCharBuffer name = file.utf8_str();
    std::string text = std::string(kFile) + "=" + std::string(name.data(), name.length()) + "\n";
    for (const auto& [key, count] : {std::pair{kAwaitingPassword, all.awaitingPassword}, std::pair{kBusy, all.busy},
                                     std::pair{kReadOnly, all.readOnly}})
        text += std::string(key) + "=" + std::to_string(count) + "\n";
    // The folder must pass its check before the note is written into it. If either step fails, the
    // new counts are in neither place.
    if (!EnsurePrivateFolder(stateFolder) || !WriteFileAtomically(path, text.data(), text.size()))
        return LostClipsKept::Nowhere;
    return LostClipsKept::InStateFolder;
}

LostClips TakeLostClips(wxConfigBase& config, const wxString& group, const wxString& file,
                        const wxString& stateFolder)
{
    LostClips lost;
    // The settings are taken first, so their counts are returned even when the note folder is
    // refused.
    lost.awaitingPassword = TakeKey(config, group + "/" + kAwaitingPassword);
    lost.busy = TakeKey(config, group + "/" + kBusy);
    lost.readOnly = TakeKey(config, group + "/" + kReadOnly);
    // A note in a folder that others may write, or reached through a link,
    // is none of ours.
    if (!NoteFolderIsPrivate(stateFolder))
        return lost;
    const wxString path = NotePath(stateFolder, file);
    const LostClips noted = ReadNote(path, file);
    // A note that names another file or could not be read gives no counts and is left where it is.
    if (noted.Any())
        wxRemoveFile(path);
    // Both places can hold counts from different ends: 2 in the settings and 3 in the note make 5.
    lost += noted;
    return lost;
}

wxString LostAtLastEndNotice(const LostClips& lost)
{
    wxString text;
    // Adds a sentence only for a count above zero, with a space before it unless it is the first.
    const auto add = [&text](long count, const wxString& sentence) {
        if (count > 0)
            text << (text.empty() ? "" : " ") << wxString::Format(sentence, LostCountText(count));
    };
    // The number itself picks the singular or plural, while the sentence takes %s because
    // LostCountText hands over finished text.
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
    return text;
}
