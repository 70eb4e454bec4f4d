#include "shell/LocalizationHelper.h"

#include "platform/Signals.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <algorithm>

int AskForLanguage(const wxArrayString& names, int preselect)
{
    const wxString caption = wxString::Format(_("%s:  Language"), wxTheApp->GetAppDisplayName());
    wxSingleChoiceDialog dialog(nullptr, _("Welcome, please choose your language:"), caption, names);
    // 200 x 150 at least; GTK's fonts need more, and a smaller size would
    // clip the list.
    // The list holds four rows at least: GTK lays out its scroll bar even
    // while it is hidden, and a shorter list gave it a negative size (a
    // GTK-CRITICAL at the first start).
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = wxDynamicCast(child, wxListBox)) {
            const int rows = std::clamp(int(names.size()), 4, 8);
            list->SetMinSize(wxSize(-1, rows * (list->GetCharHeight() + 6) + 4));
        }
    if (wxSizer* sizer = dialog.GetSizer())
        sizer->SetSizeHints(&dialog);
    wxSize size = dialog.GetSize();
    size.IncTo(wxSize(200, 150));
    dialog.SetSize(size);
    if (preselect >= 0)
        dialog.SetSelection(preselect);
    dialog.Centre();
    const int answer = dialog.ShowModal();
    if (platform::QuitRequested())
        return kLanguageNotAnswered;
    return answer == wxID_OK ? dialog.GetSelection() : -1;
}

CLocalizationHelper::CLocalizationHelper()
{
    AddLanguagesLookupFolder(GetLanguagesFolder());
    Load(true);
}

CLocalizationHelper::~CLocalizationHelper() = default;

bool CLocalizationHelper::Load(bool ask)
{
    wxLogNull quiet;
    m_locale.reset();
    const int language = ask ? ChooseLanguage(true) : int(wxLANGUAGE_ENGLISH);
    return InstallLanguage(m_locale, language);
}

int CLocalizationHelper::ChooseLanguage(bool ask)
{
    return ::ChooseLanguage(ask, GetLanguagesFolder(), AskForLanguage);
}
