/*
 * Sets up the windows that option pages start from: a scrolled page whose empty vertical sizer is
 * there for cards, and a panel that shows one centred sentence. The page keeps a reference to the
 * host, which must outlive it.
 */
#include "options/OptionPage.h"

#include "kit/SettingsUi.h"
#include "kit/UiThemeSetup.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

OptionPage::OptionPage(wxWindow* parent, wxWindowID id, OptionsHost& host)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL | wxBORDER_NONE, "panel"),
      m_host(host)
{
    SettingsUi::InitPage(this);
    m_sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_sizer);
}

COPDummyFolder::COPDummyFolder(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel")
{
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    SetFont(GetInterfaceFont());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, 5105, _("Please select a settings page from the list."), wxDefaultPosition,
                                  wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, "staticText");
    text->Wrap(FromDIPScaled(this, 350));
    // Spacer, text and spacer share the height 1:1:2, so in a panel 400 high the text takes 100 to
    // 200, above the middle.
    sizer->AddStretchSpacer(1);
    sizer->Add(text, 1, wxEXPAND);
    sizer->AddStretchSpacer(2);
    SetSizer(sizer);
}
