#pragma once

// The program's own settings store for tests: windows and rules tested in
// this process read and write their settings through the reader the
// program uses (ConfigStore over the settings file's lines), never through
// the toolkit's file configuration, whose rules for names and blanks are
// not the program's.

#include "core/program/ConfigFile.h"
#include "core/program/ConfigStore.h"

#include <wx/config.h>

#include <memory>
#include <string>

namespace testsupport {

// The settings stored in `file`, in the store the program installs,
// installed as wxConfigBase::Get() in the place of what was installed (left
// to its owner). They are written back whole to the file at each flush and
// when they are deleted (`delete wxConfigBase::Set(nullptr)`). Returns the
// installed settings.
inline wxConfigBase* InstallSettings(const std::string& file)
{
    wxConfigBase::Set(nullptr);
    wxConfigBase::Set(OpenConfigFile(wxString::FromUTF8(file)).release());
    return wxConfigBase::Get(false);
}

// The same settings, not installed.
inline std::unique_ptr<wxConfigBase> OpenSettings(const std::string& file)
{
    return OpenConfigFile(wxString::FromUTF8(file));
}

// The settings `text` holds, in memory only.
inline std::unique_ptr<ConfigStore> SettingsFromText(const std::string& text)
{
    auto settings = std::make_unique<ConfigStore>(ConfigLines(text));
    settings->SetExpandEnvVars(false);
    return settings;
}

// The settings stored in `file` as the program reads them; none for a file
// that is not there.
inline std::unique_ptr<wxConfigBase> SettingsOf(const std::string& file)
{
    std::unique_ptr<wxConfigBase> settings = ReadConfigFile(wxString::FromUTF8(file));
    if (!settings)
        return SettingsFromText(std::string());
    settings->SetExpandEnvVars(false);
    return settings;
}

} // namespace testsupport
