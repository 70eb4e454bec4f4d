#include "core/program/ConfigFile.h"

#include "core/files/PrivateFiles.h"
#include "core/program/ConfigStore.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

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
const char kEndGroupName[] = "ConfigEnd";

// Reads a regular file whole. Something else at the path is refused with
// EINVAL; a missing file gives 0 in `errorNumber`.
bool ReadWholeFile(const wxString& path, std::string& data, int* errorNumber)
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
    // Read straight into its place: a file of many megabytes would
    // otherwise be copied at every growth. It may still grow while read.
    data.clear();
    size_t size = 0;
    data.resize(size_t(st.st_size) + 1);
    for (;;) {
        if (size == data.size())
            data.resize(data.size() * 2);
        const ssize_t n = read(fd, data.data() + size, data.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            close(fd);
            data.clear();
            return fail(err);
        }
        if (n == 0)
            break;
        size += size_t(n);
    }
    close(fd);
    data.resize(size);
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
    std::string data;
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

// The settings of a file as its lines (`text`, the bytes read), the end
// group kept last.
ConfigLines LinesOf(std::string text)
{
    return ConfigLines(std::move(text), kEndGroupName);
}

// The configuration, read from the text of its file and written back whole
// at every flush, in the layout of ConfigLines, with the end mark as its last
// line.
class SealedConfig : public ConfigStore
{
public:
    // `file` empty: held in memory only, written nowhere (for a run whose
    // file cannot be read or replaced safely).
    SealedConfig(std::string text, const wxString& file)
        : ConfigStore(LinesOf(std::move(text))), m_file(file), m_save(!file.empty())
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
        ConfigStore::DoWriteLong(kSealedKey, 1);
        ConfigStore::DeleteGroup(kEndGroup);
        ConfigStore::DoWriteLong(kEndKey, 1);
        int err = 0;
        if (!ReplaceConfigFile(m_file, Lines().Text(), &err)) {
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
    // Where the settings are written from now on; empty: nowhere.
    void SaveTo(const wxString& file)
    {
        m_file = file;
        m_save = !file.empty();
    }
    // The start has told the user already that writes fail.
    void FailureTold() { m_failureTold = true; }
    // Writes the file at the next flush even with nothing changed.
    void Rewrite() { m_dirty = true; }

    bool RenameEntry(const wxString& a, const wxString& b) override { return Changed(ConfigStore::RenameEntry(a, b)); }
    bool RenameGroup(const wxString& a, const wxString& b) override { return Changed(ConfigStore::RenameGroup(a, b)); }
    bool DeleteEntry(const wxString& key, bool groupIfEmpty = true) override
    {
        return Changed(ConfigStore::DeleteEntry(key, groupIfEmpty));
    }
    bool DeleteGroup(const wxString& key) override { return Changed(ConfigStore::DeleteGroup(key)); }
    bool DeleteAll() override { return Changed(ConfigStore::DeleteAll()); }

protected:
    // A value written as it already is changes nothing to save: the whole
    // file is written at each flush, and a long line makes that cost.
    // Numbers and binary values come here as text.
    bool DoWriteString(const wxString& key, const wxString& value) override
    {
        wxString stored;
        if (DoReadString(key, &stored) && stored == value)
            return true;
        return Changed(ConfigStore::DoWriteString(key, value));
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
    if (!ReadWholeFile(file, text, &err) && err != 0)
        return std::make_unique<SealedConfig>(std::string(), wxString());
    return std::make_unique<SealedConfig>(std::move(text), file);
}

// A settings file read and parsed once for every look the start takes at
// it.
struct LoadedFile
{
    explicit LoadedFile(const wxString& path)
    {
        std::string raw;
        read = ReadWholeFile(path, raw, &err);
        if (read)
            config = std::make_unique<SealedConfig>(std::move(raw), wxString());
    }

    // No program writes a NUL into a settings file.
    bool HadNul() const { return config && config->Lines().HadNul(); }
    // Laid out as every write leaves it, byte for byte.
    bool LaidOut() const { return config && config->Lines().Text() == config->Lines().Source(); }

    bool read = false;
    int err = 0;          // why it was not read; 0 when it is missing
    std::unique_ptr<SealedConfig> config; // its settings, written nowhere
};

// The settings of `path` held in memory only; none for an empty path.
std::unique_ptr<SealedConfig> MemoryConfig(const wxString& path)
{
    std::string text;
    if (!path.empty())
        ReadWholeFile(path, text, nullptr);
    return std::make_unique<SealedConfig>(std::move(text), wxString());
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

std::unique_ptr<wxConfigBase> ReadConfigFile(const wxString& path)
{
    std::string text;
    if (!ReadWholeFile(path, text, nullptr))
        return nullptr;
    return std::make_unique<ConfigStore>(LinesOf(std::move(text)));
}

std::unique_ptr<wxConfigBase> OpenConfigFile(const wxString& path)
{
    std::unique_ptr<SealedConfig> config = OpenConfig(path);
    config->SetExpandEnvVars(false);
    return config;
}

bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber)
{
    const wxString bak = path + ".bak";
    return toBak ? CopyFileAtomically(path, bak, errorNumber)
                 : CopyFileAtomically(bak, path, errorNumber);
}

namespace {

// The settings of `path` parsed in memory; nullptr when it cannot be read.
std::unique_ptr<ConfigStore> ParseFile(const wxString& path)
{
    std::string data;
    if (!ReadWholeFile(path, data, nullptr))
        return nullptr;
    return std::make_unique<ConfigStore>(LinesOf(std::move(data)));
}

bool IsSealed(const wxConfigBase& config)
{
    return config.ReadLong(kSealedKey, 0) != 0;
}

void CollectKeys(wxConfigBase& config, const wxString& group, std::set<wxString>& keys)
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
bool LostKeysAgainst(wxConfigBase& file, wxConfigBase& bak)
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
    const std::unique_ptr<ConfigStore> config = ParseFile(path);
    if (!config)
        return 0;
    std::set<wxString> keys;
    CollectKeys(*config, "", keys);
    keys.erase(kHealthKey);
    keys.erase(kSealedKey);
    keys.erase(kEndKey);
    return keys.size();
}

bool IsHealthy(const LoadedFile& file)
{
    if (!file.config || file.HadNul() || file.config->ReadLong(kHealthKey, 0) == 0)
        return false;
    if (!IsSealed(*file.config))
        return true; // written before the end mark existed
    // The mark is written last: a file cut short has lost it. What a hand
    // edit put beside it in its group is no damage (see EndGroupHoldsMore).
    return file.config->ReadLong(kEndKey, 0) == 1;
}

} // namespace

bool IsConfigFileHealthy(const wxString& path)
{
    return IsHealthy(LoadedFile(path));
}

bool IsConfigFileSealed(const wxString& path)
{
    const LoadedFile file(path);
    return IsHealthy(file) && IsSealed(*file.config);
}

namespace {

// True when the end mark's group holds more than the mark: settings a hand
// edit put there, which the next write would drop.
bool EndGroupHoldsMore(wxConfigBase& config)
{
    if (!config.HasGroup(kEndGroup))
        return false;
    config.SetPath(kEndGroup);
    const bool more = config.GetNumberOfGroups() > 0 ||
                      config.GetNumberOfEntries() > (config.HasEntry("End") ? 1u : 0u);
    config.SetPath("/");
    return more;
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

    LoadedFile loaded(file);
    bool healthy = IsHealthy(loaded);
    bool refreshBak = bakUsable;
    if (healthy && !IsSealed(*loaded.config)) {
        // A file without the mark may have been cut short along with the
        // mark's line: it is checked against a sound backup, and never
        // replaces a sealed one.
        const LoadedFile bak(bakFile);
        if (IsHealthy(bak)) {
            if (LostKeysAgainst(*loaded.config, *bak.config))
                healthy = false;
            else if (IsSealed(*bak.config))
                refreshBak = false;
        }
    }
    bool mayWrite = true;
    if (healthy) {
        result.wasHealthy = true;
        const bool laidOut = loaded.LaidOut();
        config = std::move(loaded.config);
        config->SaveTo(file);
        // The end group holds the mark alone: what else a hand edit wrote
        // there is kept in a copy of the file and told, and the file is
        // written at once, so that it is told once.
        const bool endGroupHoldsMore = EndGroupHoldsMore(*config);
        if (endGroupHoldsMore) {
            const wxString aside = file + wxDateTime::Now().Format(".kept-%Y%m%d-%H%M%S");
            if (CopyFileAtomically(file, aside, &err)) {
                result.endGroupKeptAside = aside;
            } else {
                mayWrite = false;
                result.notSaved = NotSaved("A copy of the settings file", aside, err);
                config->SaveTo(wxString());
            }
        }
        // A hand edit may leave groups out of order or named twice: the
        // file is written once as every later write leaves it, before it
        // becomes the backup.
        if (!mayWrite) {
            // Nothing is written this run.
        } else if (!laidOut || endGroupHoldsMore) {
            config->Rewrite();
            if (!config->Flush())
                result.notSaved = NotSaved("The settings file", file, errno);
        }
        // The file just read is sound: it becomes the backup.
        if (mayWrite && refreshBak && !CopyBakFile(file, true, &err))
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
            // Written whole even when the key was there: the file is
            // repaired, or put back from its backup, in the program's layout.
            config->Rewrite();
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

wxArrayString KeptAsideSettingsNotices(const ConfigOutcome& outcome)
{
    wxArrayString lines;
    if (!outcome.keptAside.empty()) {
        lines.push_back(wxString::Format(outcome.restoredFromBak
                                             ? _("The settings file was damaged and has been restored from its "
                                                 "backup copy; the damaged file was kept as \"%s\".")
                                             : _("The settings file was damaged and has been repaired; the damaged "
                                                 "file was kept as \"%s\"."),
                                         outcome.keptAside));
    }
    if (!outcome.bakKeptAside.empty())
        lines.push_back(wxString::Format(_("The backup copy of the settings was damaged too and held fewer settings "
                                           "than the settings file, so the settings file was kept. The backup copy "
                                           "was kept as \"%s\"."),
                                         outcome.bakKeptAside));
    if (!outcome.endGroupKeptAside.empty())
        lines.push_back(wxString::Format(_("The settings file held settings in its last group [ConfigEnd], which "
                                           "only marks the end of the file: they are not used and are no longer in "
                                           "the file. The file as it was is kept as \"%s\"."),
                                         outcome.endGroupKeptAside));
    return lines;
}
