#pragma once

// Holds the process's one locale for the life of the program and decides the
// interface language at start-up, asking the user at the first start.

#include "core/program/Languages.h"

#include <wx/event.h>

#include <memory>

class CLocalizationHelper : public wxEvtHandler
{
public:
    // Adds the program's Languages folder to the catalog lookup, then
    // Load(true).
    CLocalizationHelper();
    ~CLocalizationHelper() override;

    // Replaces the locale with the chosen language's (English unless `ask`);
    // false when no catalog could be loaded and the built-in texts show.
    bool Load(bool ask);

    // The language in force; with `ask` it may ask the user and store the
    // answer.
    int ChooseLanguage(bool ask);

    wxLocale* GetLocale() const { return m_locale.get(); }

private:
    std::unique_ptr<wxLocale> m_locale;
};

// The first-start question: a single-choice dialog; the index chosen, or -1.
int AskForLanguage(const wxArrayString& names, int preselect);
