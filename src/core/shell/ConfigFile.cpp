#include "core/shell/ConfigFile.h"

#include "core/Version.h"
#include "core/files/PrivateFiles.h"

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char kHealthKey[] = "/Options/ConfigOK";
// Written last by every flush; a file that says it carries the mark must
// end with it.
const char kSealedKey[] = "/Options/ConfigSealed";
const char kEndGroup[] = "/ConfigEnd";
const char kEndKey[] = "/ConfigEnd/End";
const char kEndText[] = "\n[ConfigEnd]\nEnd=1";

bool ReadWholeFile(const wxString& path, std::vector<char>& data, int* errorNumber)
{
    FILE* f = std::fopen(path.fn_str(), "rb");
    if (!f) {
        if (errorNumber)
            *errorNumber = errno == ENOENT ? 0 : errno;
        return false;
    }
    data.clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    if (!ok && errorNumber)
        *errorNumber = errno;
    std::fclose(f);
    return ok;
}

bool CopyFileAtomically(const wxString& from, const wxString& to, int* errorNumber)
{
    std::vector<char> data;
    if (!ReadWholeFile(from, data, errorNumber))
        return false;
    return WriteFileAtomically(to, data.data(), data.size(), errorNumber);
}

// The file configuration whose every flush moves the end mark behind
// everything else it writes.
class SealedConfig : public wxFileConfig
{
public:
    explicit SealedConfig(const wxString& file)
        : wxFileConfig(AppDisplayName(), wxEmptyString, file, wxEmptyString,
                       wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE),
          m_file(file)
    {
        // Clipboard history settings are private; new files are created 0600.
        SetUmask(0077);
    }
    // Read from memory, written nowhere: for a run whose file cannot be
    // replaced safely.
    explicit SealedConfig(wxInputStream& in) : wxFileConfig(in), m_save(false) {}

    ~SealedConfig() override
    {
        // The base class flushes too, but without the mark.
        if (m_save)
            SealedConfig::Flush();
    }

    bool Flush(bool currentOnly = false) override
    {
        if (!m_save)
            return true;
        if (m_changed) {
            wxFileConfig::DoWriteLong(kSealedKey, 1);
            wxFileConfig::DeleteGroup(kEndGroup);
            wxFileConfig::DoWriteLong(kEndKey, 1);
            // The mark's own writes come back through DoWriteString; they
            // must not make the next flush with nothing new write again.
            m_changed = false;
        }
        const std::set<wxString> before = ToolkitTemporaries();
        if (wxFileConfig::Flush(currentOnly))
            return true;
        // The toolkit keeps its temporary copy when it cannot put it in
        // place.
        for (const wxString& name : ToolkitTemporaries())
            if (!before.count(name))
                wxRemoveFile(name);
        return false;
    }

    void Discard()
    {
        m_save = false;
        DisableAutoSave();
    }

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
        m_changed = true;
        return result;
    }

    // The toolkit writes through "<name without extension>XXXXXX" beside the
    // file.
    std::set<wxString> ToolkitTemporaries() const
    {
        std::set<wxString> out;
        const wxFileName file(m_file);
        wxLogNull quiet;
        wxDir dir(file.GetPath());
        if (!dir.IsOpened())
            return out;
        wxString name;
        for (bool more = dir.GetFirst(&name, file.GetName() + "??????", wxDIR_FILES); more; more = dir.GetNext(&name))
            out.insert(wxFileName(file.GetPath(), name).GetFullPath());
        return out;
    }

    wxString m_file;
    bool m_save = true;
    bool m_changed = false;
};

std::unique_ptr<SealedConfig> OpenConfig(const wxString& file)
{
    return std::make_unique<SealedConfig>(file);
}

// The settings of `path` held in memory only.
std::unique_ptr<SealedConfig> MemoryConfig(const wxString& path)
{
    std::vector<char> data;
    ReadWholeFile(path, data, nullptr);
    wxMemoryInputStream in(data.data(), data.size());
    return std::make_unique<SealedConfig>(in);
}

wxString NotSaved(const wxString& what, const wxString& file, int err)
{
    return wxString::Format("%s \"%s\" could not be saved: %s. The settings stored before are kept; "
                            "changes made now may be lost.",
                            what, file, wxString::FromUTF8(std::strerror(err ? err : EIO)));
}

} // namespace

bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber)
{
    const wxString bak = path + ".bak";
    return toBak ? CopyFileAtomically(path, bak, errorNumber)
                 : CopyFileAtomically(bak, path, errorNumber);
}

namespace {

// The settings of `path` parsed in memory; nullptr when it cannot be read.
std::unique_ptr<wxFileConfig> ParseFile(const wxString& path, std::vector<char>* bytes = nullptr)
{
    std::vector<char> data;
    if (!ReadWholeFile(path, data, nullptr))
        return nullptr;
    wxMemoryInputStream in(data.data(), data.size());
    wxLogNull quiet;
    auto config = std::make_unique<wxFileConfig>(in);
    if (bytes)
        *bytes = std::move(data);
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
    std::vector<char> data;
    const std::unique_ptr<wxFileConfig> config = ParseFile(path, &data);
    if (!config || config->ReadLong(kHealthKey, 0) == 0)
        return false;
    if (!IsSealed(*config))
        return true; // written before the end mark existed
    std::string text(data.begin(), data.end());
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

void CreateConfig(const wxString& file, ConfigOutcome* outcome)
{
    ConfigOutcome result;
    wxLogNull quiet;
    std::unique_ptr<SealedConfig> config;
    int err = 0;

    bool healthy = IsConfigFileHealthy(file);
    bool refreshBak = true;
    if (healthy) {
        // A file without the mark may have been cut short along with the
        // mark's line: it is checked against a sound backup, and never
        // replaces a sealed one.
        const std::unique_ptr<wxFileConfig> read = ParseFile(file);
        if (read && !IsSealed(*read) && IsConfigFileHealthy(file + ".bak")) {
            const std::unique_ptr<wxFileConfig> bak = ParseFile(file + ".bak");
            if (bak && LostKeysAgainst(*read, *bak))
                healthy = false;
            else if (bak && IsSealed(*bak))
                refreshBak = false;
        }
    }
    if (healthy) {
        result.wasHealthy = true;
        config = OpenConfig(file);
        // The file just read is sound: it becomes the backup.
        if (refreshBak && !CopyBakFile(file, true, &err))
            result.notSaved = NotSaved("The backup copy of the settings", file + ".bak", err);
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
        const wxString bakFile = file + ".bak";
        const bool keepFile = mayReplace && wxFileName::FileExists(bakFile) && !IsConfigFileSealed(bakFile) &&
                              SettingsCount(file) > SettingsCount(bakFile);
        if (keepFile) {
            const wxString aside = bakFile + stamp;
            if (CopyFileAtomically(bakFile, aside, &err)) {
                result.bakKeptAside = aside;
            } else {
                refreshBak = false;
                result.notSaved = NotSaved("A copy of the damaged backup of the settings", aside, err);
            }
        }
        if (mayReplace && !keepFile) {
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
                // Nothing could be read from it (not text at all), and the
                // toolkit would never write over a file it could not read:
                // it has been kept aside, so it goes.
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
                result.notSaved = NotSaved("The backup copy of the settings", file + ".bak", err);
            }
        } else {
            // This run uses the backup's settings (or what the file still
            // holds) and writes nothing.
            const bool haveBak = wxFileName::FileExists(file + ".bak");
            config = MemoryConfig(haveBak ? file + ".bak" : file);
            config->Write(kHealthKey, true);
        }
    }
    MakeFilePrivate(file);
    MakeFilePrivate(file + ".bak");

    config->SetExpandEnvVars(false);
    delete wxConfigBase::Set(config.release());
    if (outcome)
        *outcome = result;
}
