#include "core/program/ConfigFile.h"

#include "core/files/PrivateFiles.h"
#include "core/program/ConfigText.h"

#include <wx/datetime.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kHealthKey[] = "/Options/ConfigOK";
// Written last by every flush; a file that says it carries the mark must
// end with it.
const char kSealedKey[] = "/Options/ConfigSealed";
const char kEndGroup[] = "/ConfigEnd";
const char kEndKey[] = "/ConfigEnd/End";
const char kEndText[] = "\n[ConfigEnd]\nEnd=1";

const char kEndGroupName[] = "ConfigEnd";

// Reads a regular file whole. Something else at the path is refused with
// EINVAL; a missing file gives 0 in `errorNumber`.
bool ReadWholeFile(const wxString& path, std::vector<char>& data, int* errorNumber)
{
    const auto fail = [errorNumber](int err) {
        if (errorNumber)
            *errorNumber = err;
        return false;
    };
    struct stat st{};
    if (stat(path.fn_str(), &st) != 0)
        return fail(errno == ENOENT ? 0 : errno);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    // Put in its place after the look, a pipe opens without waiting and is
    // refused by the second look.
    const int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(errno == ENOENT ? 0 : errno);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail(EINVAL);
    }
    data.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            return fail(err);
        }
        if (n == 0)
            break;
        data.insert(data.end(), buf, buf + n);
    }
    close(fd);
    return true;
}

// The text of a settings file laid out as every write leaves it (see
// TidyConfigText); empty when it cannot be read.
bool ReadConfigText(const wxString& path, std::string& text, int* errorNumber = nullptr)
{
    std::vector<char> data;
    if (!ReadWholeFile(path, data, errorNumber))
        return false;
    text = TidyConfigText(std::string(data.begin(), data.end()), kEndGroupName);
    return true;
}

bool CopyFileAtomically(const wxString& from, const wxString& to, int* errorNumber)
{
    // A pipe or a device in the target's place is left as it is.
    if (IsNotRegularFile(to)) {
        if (errorNumber)
            *errorNumber = EINVAL;
        return false;
    }
    std::vector<char> data;
    if (!ReadWholeFile(from, data, errorNumber))
        return false;
    return WriteFileAtomically(to, data.data(), data.size(), errorNumber);
}

// Puts `text` in place of `path` through a private temporary file beside it,
// so that the file is never left cut short. Unlike WriteFileAtomically it
// does not wait for the disk: it runs on the GUI thread at every change.
bool ReplaceConfigFile(const wxString& path, const std::string& text, int* errorNumber)
{
    int err = 0;
    const wxString temporary = CreatePrivateTempFile(path + ".", wxString(), err);
    if (temporary.empty()) {
        *errorNumber = err;
        return false;
    }
    const int fd = open(temporary.fn_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const char* p = text.data();
    size_t left = text.size();
    err = fd < 0 ? errno : 0;
    while (err == 0 && left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (fd >= 0 && close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && rename(temporary.fn_str(), path.fn_str()) != 0)
        err = errno;
    if (err != 0) {
        unlink(temporary.fn_str());
        *errorNumber = err;
        return false;
    }
    return true;
}

// The configuration, read from the text of its file and written back whole
// at every flush: laid out as TidyConfigText does it, with the end mark as
// its last line.
class SealedConfig : public wxFileConfig
{
public:
    // `file` empty: held in memory only, written nowhere (for a run whose
    // file cannot be read or replaced safely).
    SealedConfig(const std::string& text, const wxString& file)
        : wxFileConfig(*std::make_unique<wxMemoryInputStream>(text.data(), text.size())), m_file(file),
          m_save(!file.empty())
    {
    }

    ~SealedConfig() override
    {
        if (m_save)
            SealedConfig::Flush();
    }

    bool Flush(bool = false) override
    {
        if (!m_save || !m_dirty)
            return true;
        // The mark's own writes come back through DoWriteString and set
        // m_dirty again; it is cleared once the file is written.
        wxFileConfig::DoWriteLong(kSealedKey, 1);
        wxFileConfig::DeleteGroup(kEndGroup);
        wxFileConfig::DoWriteLong(kEndKey, 1);
        wxMemoryOutputStream out;
        if (!Save(out, wxConvUTF8)) {
            errno = EIO;
            return false;
        }
        std::string text(out.GetSize(), '\0');
        out.CopyTo(text.data(), text.size());
        int err = 0;
        if (!ReplaceConfigFile(m_file, TidyConfigText(text, kEndGroupName), &err)) {
            // Once until a write goes through again: a full disk fails
            // every flush.
            if (!m_failureTold)
                wxLogError(_("The settings could not be saved to \"%s\": %s. They are kept while the program runs."),
                           m_file, SystemErrorText(err));
            m_failureTold = true;
            errno = err;
            return false;
        }
        m_dirty = false;
        m_failureTold = false;
        return true;
    }

    void Discard() { m_save = false; }
    // The start has told the user already that writes fail.
    void FailureTold() { m_failureTold = true; }
    // Writes the file at the next flush even with nothing changed.
    void Rewrite() { m_dirty = true; }

    bool RenameEntry(const wxString& a, const wxString& b) override { return Changed(wxFileConfig::RenameEntry(a, b)); }
    bool RenameGroup(const wxString& a, const wxString& b) override { return Changed(wxFileConfig::RenameGroup(a, b)); }
    bool DeleteEntry(const wxString& key, bool groupIfEmpty = true) override
    {
        return Changed(wxFileConfig::DeleteEntry(key, groupIfEmpty));
    }
    bool DeleteGroup(const wxString& key) override { return Changed(wxFileConfig::DeleteGroup(key)); }
    bool DeleteAll() override { return Changed(wxFileConfig::DeleteAll()); }

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override
    {
        return Changed(wxFileConfig::DoWriteString(key, value));
    }
    bool DoWriteLong(const wxString& key, long value) override
    {
        return Changed(wxFileConfig::DoWriteLong(key, value));
    }
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf) override
    {
        return Changed(wxFileConfig::DoWriteBinary(key, buf));
    }

private:
    bool Changed(bool result)
    {
        m_dirty = true;
        return result;
    }

    wxString m_file;
    bool m_save;
    bool m_dirty = false;
    bool m_failureTold = false;
};

// The settings of `file`, written back to it. One that is there but cannot
// be read is never written over: its settings stay in memory only.
std::unique_ptr<SealedConfig> OpenConfig(const wxString& file)
{
    std::string text;
    int err = 0;
    if (!ReadConfigText(file, text, &err) && err != 0)
        return std::make_unique<SealedConfig>(std::string(), wxString());
    return std::make_unique<SealedConfig>(text, file);
}

// The settings of `path` held in memory only; none for an empty path.
std::unique_ptr<SealedConfig> MemoryConfig(const wxString& path)
{
    std::string text;
    if (!path.empty())
        ReadConfigText(path, text);
    return std::make_unique<SealedConfig>(text, wxString());
}

wxString NotSaved(const wxString& what, const wxString& file, int err)
{
    return wxString::Format("%s \"%s\" could not be saved: %s. The settings stored before are kept; "
                            "changes made now may be lost.",
                            what, file, wxString::FromUTF8(std::strerror(err ? err : EIO)));
}

} // namespace

bool IsNotRegularFile(const wxString& path)
{
    struct stat st{};
    return stat(path.fn_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::unique_ptr<wxFileConfig> ReadConfigFile(const wxString& path)
{
    std::string text;
    if (!ReadConfigText(path, text))
        return nullptr;
    wxMemoryInputStream in(text.data(), text.size());
    wxLogNull quiet;
    return std::make_unique<wxFileConfig>(in);
}

bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber)
{
    const wxString bak = path + ".bak";
    return toBak ? CopyFileAtomically(path, bak, errorNumber)
                 : CopyFileAtomically(bak, path, errorNumber);
}

namespace {

// The settings of `path` parsed in memory; nullptr when it cannot be read.
std::unique_ptr<wxFileConfig> ParseFile(const wxString& path, std::string* text = nullptr)
{
    std::string data;
    if (!ReadConfigText(path, data))
        return nullptr;
    wxMemoryInputStream in(data.data(), data.size());
    wxLogNull quiet;
    auto config = std::make_unique<wxFileConfig>(in);
    if (text)
        *text = std::move(data);
    return config;
}

bool IsSealed(const wxFileConfig& config)
{
    return config.ReadLong(kSealedKey, 0) != 0;
}

void CollectKeys(wxFileConfig& config, const wxString& group, std::set<wxString>& keys)
{
    config.SetPath(group);
    wxString name;
    long cookie = 0;
    for (bool more = config.GetFirstEntry(name, cookie); more; more = config.GetNextEntry(name, cookie))
        keys.insert(group + "/" + name);
    std::vector<wxString> groups;
    for (bool more = config.GetFirstGroup(name, cookie); more; more = config.GetNextGroup(name, cookie))
        groups.push_back(group + "/" + name);
    for (const wxString& sub : groups)
        CollectKeys(config, sub, keys);
    config.SetPath("/");
}

// True when `bak` holds a setting that `file` lacks (the mark aside): the
// file was cut short or emptied by something other than this program.
bool LostKeysAgainst(wxFileConfig& file, wxFileConfig& bak)
{
    std::set<wxString> have, had;
    CollectKeys(file, "", have);
    CollectKeys(bak, "", had);
    for (const wxString& key : had)
        if (key != kSealedKey && key != kEndKey && !have.count(key))
            return true;
    return false;
}

// The settings a file holds, the health key and the marks aside; 0 when it
// cannot be read.
size_t SettingsCount(const wxString& path)
{
    const std::unique_ptr<wxFileConfig> config = ParseFile(path);
    if (!config)
        return 0;
    std::set<wxString> keys;
    CollectKeys(*config, "", keys);
    keys.erase(kHealthKey);
    keys.erase(kSealedKey);
    keys.erase(kEndKey);
    return keys.size();
}

} // namespace

bool IsConfigFileHealthy(const wxString& path)
{
    std::string text;
    const std::unique_ptr<wxFileConfig> config = ParseFile(path, &text);
    if (!config || config->ReadLong(kHealthKey, 0) == 0)
        return false;
    if (!IsSealed(*config))
        return true; // written before the end mark existed
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const std::string end = kEndText;
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsConfigFileSealed(const wxString& path)
{
    if (!IsConfigFileHealthy(path))
        return false;
    const std::unique_ptr<wxFileConfig> config = ParseFile(path);
    return config && IsSealed(*config);
}

namespace {

// True when the file's text is already laid out as every write leaves it.
bool IsLaidOut(const wxString& path)
{
    std::vector<char> data;
    if (!ReadWholeFile(path, data, nullptr))
        return true;
    const std::string text(data.begin(), data.end());
    return TidyConfigText(text, kEndGroupName) == text;
}

} // namespace

void CreateConfig(const wxString& file, ConfigOutcome* outcome)
{
    ConfigOutcome result;
    wxLogNull quiet;
    std::unique_ptr<SealedConfig> config;
    int err = 0;
    const wxString bakFile = file + ".bak";

    // A pipe, a device or a folder in either place is neither read nor
    // replaced, at this start and by every later backup.
    const bool bakUsable = !IsNotRegularFile(bakFile);
    if (!bakUsable)
        result.refusedBak = bakFile;
    if (IsNotRegularFile(file)) {
        result.refusedFile = file;
        result.usesBak = bakUsable && IsConfigFileHealthy(bakFile);
        config = MemoryConfig(result.usesBak ? bakFile : wxString());
        config->Write(kHealthKey, true);
        config->SetExpandEnvVars(false);
        delete wxConfigBase::Set(config.release());
        if (outcome)
            *outcome = result;
        return;
    }

    bool healthy = IsConfigFileHealthy(file);
    bool refreshBak = bakUsable;
    if (healthy) {
        // A file without the mark may have been cut short along with the
        // mark's line: it is checked against a sound backup, and never
        // replaces a sealed one.
        const std::unique_ptr<wxFileConfig> read = ParseFile(file);
        if (read && !IsSealed(*read) && IsConfigFileHealthy(bakFile)) {
            const std::unique_ptr<wxFileConfig> bak = ParseFile(bakFile);
            if (bak && LostKeysAgainst(*read, *bak))
                healthy = false;
            else if (bak && IsSealed(*bak))
                refreshBak = false;
        }
    }
    if (healthy) {
        result.wasHealthy = true;
        config = OpenConfig(file);
        // A hand edit may leave groups out of order or named twice: the
        // file is written once as every later write leaves it, before it
        // becomes the backup.
        if (!IsLaidOut(file)) {
            config->Rewrite();
            if (!config->Flush())
                result.notSaved = NotSaved("The settings file", file, errno);
        }
        // The file just read is sound: it becomes the backup.
        if (refreshBak && !CopyBakFile(file, true, &err))
            result.notSaved = NotSaved("The backup copy of the settings", bakFile, err);
    } else {
        // A damaged file is moved aside before anything replaces it, so
        // that what it still holds can be recovered by hand. When that
        // cannot be done, nothing is written over it.
        bool mayReplace = true;
        const wxString stamp = wxDateTime::Now().Format(".broken-%Y%m%d-%H%M%S");
        const wxULongLong size = wxFileName::GetSize(file);
        if (size != wxInvalidSize && size > 0) {
            const wxString aside = file + stamp;
            if (CopyFileAtomically(file, aside, &err)) {
                result.keptAside = aside;
            } else {
                mayReplace = false;
                result.notSaved = NotSaved("A copy of the damaged settings file", aside, err);
            }
        }
        // Only a sealed backup is known to be complete. Otherwise both may
        // be cut short, and the one holding more settings is the better
        // guess; the backup then goes aside before the file replaces it.
        const bool haveBak = bakUsable && wxFileName::FileExists(bakFile);
        const bool keepFile =
            mayReplace && haveBak && !IsConfigFileSealed(bakFile) && SettingsCount(file) > SettingsCount(bakFile);
        if (keepFile) {
            const wxString aside = bakFile + stamp;
            if (CopyFileAtomically(bakFile, aside, &err)) {
                result.bakKeptAside = aside;
            } else {
                refreshBak = false;
                result.notSaved = NotSaved("A copy of the damaged backup of the settings", aside, err);
            }
        }
        if (mayReplace && !keepFile && bakUsable) {
            result.restoredFromBak = CopyBakFile(file, false, &err);
            if (!result.restoredFromBak && err != 0) {
                // A backup that could not be put back (a full disk): going
                // on with the file would write a near-empty file and then
                // make that the backup, losing the settings for good.
                mayReplace = false;
                result.notSaved = NotSaved("The settings file", file, err);
            }
        }
        if (mayReplace) {
            config = OpenConfig(file);
            if (!result.restoredFromBak && !result.keptAside.empty() && config->GetNumberOfGroups() == 0 &&
                config->GetNumberOfEntries() == 0) {
                // Nothing could be read from it (not text at all): it has
                // been kept aside, so it goes.
                config->Discard();
                config.reset();
                wxRemoveFile(file);
                config = OpenConfig(file);
            }
            config->Write(kHealthKey, true);
            if (!config->Flush()) {
                err = errno;
                // Nothing was written; nothing more is tried this run.
                config->Discard();
                result.notSaved = NotSaved("The settings file", file, err);
            } else if (!result.restoredFromBak && refreshBak && !CopyBakFile(file, true, &err)) {
                result.notSaved = NotSaved("The backup copy of the settings", bakFile, err);
            }
        } else {
            // This run uses the backup's settings (or what the file still
            // holds) and writes nothing.
            config = MemoryConfig(haveBak ? bakFile : file);
            config->Write(kHealthKey, true);
        }
    }
    MakeFilePrivate(file);
    MakeFilePrivate(bakFile);

    if (!result.notSaved.empty())
        config->FailureTold();
    config->SetExpandEnvVars(false);
    delete wxConfigBase::Set(config.release());
    if (outcome)
        *outcome = result;
}

wxString RefusedSettingsNotice(const ConfigOutcome& outcome)
{
    wxString text;
    if (!outcome.refusedFile.empty()) {
        text = wxString::Format(_("The settings file \"%s\" is not a regular file (it is a pipe, a device or a "
                                  "folder), so it was not opened and is left as it is."),
                                outcome.refusedFile);
        text += " ";
        text += outcome.usesBak ? _("The program runs with the settings of its backup copy; changes made now are "
                                    "not saved.")
                                : _("The program runs with its default settings; changes made now are not saved.");
    }
    if (!outcome.refusedBak.empty()) {
        if (!text.empty())
            text += "\n";
        text += wxString::Format(_("The backup copy of the settings \"%s\" is not a regular file (it is a pipe, a "
                                   "device or a folder), so it was not opened and is left as it is. No backup copy "
                                   "of the settings is kept while it is there."),
                                 outcome.refusedBak);
    }
    return text;
}
