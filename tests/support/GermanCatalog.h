#pragma once

// The program's German catalog as built beside the program, for the tests
// that read German texts (their target names its folder in
// KESTRIVON_PROGRAM_LANGUAGES).

#include <wx/filefn.h>
#include <wx/translation.h>

namespace testsupport {

// Installs it as the process's translations; false when it is not there.
// wxTranslations::Set(nullptr) takes it away again.
inline bool UseGermanCatalog()
{
    if (!wxFileExists(KESTRIVON_PROGRAM_LANGUAGES "de/messages.mo"))
        return false;
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(KESTRIVON_PROGRAM_LANGUAGES);
    auto* german = new wxTranslations;
    wxTranslations::Set(german);
    german->SetLanguage("de");
    return german->AddCatalog("messages");
}

} // namespace testsupport
