#include "core/shell/ConfigFile.h"

#include "core/Version.h"
#include "core/files/PrivateFiles.h"

#include <wx/datetime.h>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char kHealthKey[] = "/Options/ConfigOK";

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

std::unique_ptr<wxFileConfig> OpenConfig(const wxString& file)
{
    auto config = std::make_unique<wxFileConfig>(
        AppDisplayName(), wxEmptyString, file, wxEmptyString,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    // Clipboard history settings are private; new files are created 0600.
    config->SetUmask(0077);
    return config;
}

wxString WriteError(const wxString& file, int err)
{
    return wxString::Format("Cannot write the settings file \"%s\": %s.", file,
                            wxString::FromUTF8(std::strerror(err ? err : EIO)));
}

} // namespace

bool CopyBakFile(const wxString& path, bool toBak, int* errorNumber)
{
    const wxString bak = path + ".bak";
    return toBak ? CopyFileAtomically(path, bak, errorNumber)
                 : CopyFileAtomically(bak, path, errorNumber);
}

bool CreateConfig(const wxString& file, ConfigOutcome* outcome, wxString* error)
{
    ConfigOutcome result;
    wxLogNull quiet;

    auto config = OpenConfig(file);
    int err = 0;
    if (config->ReadLong(kHealthKey, 0) != 0) {
        result.wasHealthy = true;
        // The file just read is sound: it becomes the backup. Failing to
        // write next to it means the data folder cannot take our writes.
        if (!CopyBakFile(file, true, &err)) {
            if (error)
                *error = WriteError(file + ".bak", err);
            return false;
        }
    } else {
        config.reset();
        // A damaged file is moved aside before anything replaces it, so
        // that what it still holds can be recovered by hand.
        const wxULongLong size = wxFileName::GetSize(file);
        if (size != wxInvalidSize && size > 0) {
            const wxString aside =
                file + wxDateTime::Now().Format(".broken-%Y%m%d-%H%M%S");
            if (CopyFileAtomically(file, aside, &err))
                result.keptAside = aside;
            else {
                if (error)
                    *error = wxString::Format(
                        "Cannot keep a copy of the damaged settings file \"%s\": %s.", file,
                        wxString::FromUTF8(std::strerror(err ? err : EIO)));
                return false;
            }
        }
        result.restoredFromBak = CopyBakFile(file, false, &err);
        if (!result.restoredFromBak && err != 0) {
            // There is a backup but it could not be put back (a full disk):
            // going on would write a near-empty file and then make that the
            // backup, losing the settings for good.
            if (error)
                *error = WriteError(file, err);
            return false;
        }
        config = OpenConfig(file);
        config->Write(kHealthKey, true);
        if (!config->Flush()) {
            err = errno;
            // Nothing was written; do not let the destructor try again.
            config->DisableAutoSave();
            if (error)
                *error = WriteError(file, err);
            return false;
        }
        if (!result.restoredFromBak && !CopyBakFile(file, true, &err)) {
            if (error)
                *error = WriteError(file + ".bak", err);
            return false;
        }
    }
    MakeFilePrivate(file);
    MakeFilePrivate(file + ".bak");

    config->SetExpandEnvVars(false);
    delete wxConfigBase::Set(config.release());
    if (outcome)
        *outcome = result;
    return true;
}
