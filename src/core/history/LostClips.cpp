#include "core/history/LostClips.h"

#include "core/files/PrivateFiles.h"
#include "core/program/ShellPaths.h"
#include "core/util/Version.h"

#include <wx/config.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <zlib.h>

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
    return stateFolder + wxString::Format("lost-clips-%08lx.txt", static_cast<unsigned long>(sum));
}

// The counts of the note for `file`; nothing when there is none, it names
// another file, or it is no regular file.
LostClips ReadNote(const wxString& path, const wxString& file)
{
    LostClips lost;
    struct stat st{};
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
        const wxString key = line.BeforeFirst('=');
        const wxString value = line.AfterFirst('=');
        long count = 0;
        if (key == kFile)
            ours = value == file;
        else if (long* into = CountOf(read, key); into && value.ToLong(&count) && count > 0)
            *into = count;
    }
    return ours ? read : lost;
}

long TakeKey(wxConfigBase& config, const wxString& key)
{
    const long count = config.ReadLong(key, 0);
    if (config.HasEntry(key))
        config.DeleteEntry(key);
    return count > 0 ? count : 0;
}

} // namespace

LostClips& LostClips::operator+=(const LostClips& more)
{
    awaitingPassword += more.awaitingPassword;
    busy += more.busy;
    readOnly += more.readOnly;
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
    const std::pair<const char*, long> counts[] = {
        {kAwaitingPassword, lost.awaitingPassword}, {kBusy, lost.busy}, {kReadOnly, lost.readOnly}};
    for (const auto& [key, count] : counts)
        if (count > 0)
            config.Write(group + "/" + key, config.ReadLong(group + "/" + key, 0) + count);
    if (config.Flush())
        return LostClipsKept::InSettings;
    // Taken back: a later write of the settings would tell them twice.
    for (const auto& [key, count] : counts) {
        const long before = config.ReadLong(group + "/" + key, 0) - count;
        if (count > 0 && before > 0)
            config.Write(group + "/" + key, before);
        else if (count > 0)
            config.DeleteEntry(group + "/" + key);
    }

    const wxString path = NotePath(stateFolder, file);
    LostClips all = ReadNote(path, file);
    all += lost;
    const wxScopedCharBuffer name = file.utf8_str();
    std::string text = std::string(kFile) + "=" + std::string(name.data(), name.length()) + "\n";
    for (const auto& [key, count] : {std::pair{kAwaitingPassword, all.awaitingPassword}, std::pair{kBusy, all.busy},
                                     std::pair{kReadOnly, all.readOnly}})
        text += std::string(key) + "=" + std::to_string(count) + "\n";
    if (!CreatePrivateFolder(stateFolder) || !WriteFileAtomically(path, text.data(), text.size()))
        return LostClipsKept::Nowhere;
    return LostClipsKept::InStateFolder;
}

LostClips TakeLostClips(wxConfigBase& config, const wxString& group, const wxString& file,
                        const wxString& stateFolder)
{
    LostClips lost;
    lost.awaitingPassword = TakeKey(config, group + "/" + kAwaitingPassword);
    lost.busy = TakeKey(config, group + "/" + kBusy);
    lost.readOnly = TakeKey(config, group + "/" + kReadOnly);
    const wxString path = NotePath(stateFolder, file);
    const LostClips noted = ReadNote(path, file);
    if (noted.Any())
        wxRemoveFile(path);
    lost += noted;
    return lost;
}
