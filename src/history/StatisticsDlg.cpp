#include "history/StatisticsDlg.h"

#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/WidgetSize.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <algorithm>

StatisticsDlg::StatisticsDlg(wxWindow* parent, const wxString& text)
    : wxDialog(parent, wxID_ANY, _("Message"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    SetFont(GetInterfaceFont());
    ApplyThemeToWindowFrame(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_MESSAGE_BOX)),
             0, wxALL, FromDIP(12));
    // Lines too long for the screen wrap rather than run out of sight.
    m_text = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxBORDER_NONE);
    // As wide as its longest line (as the toolkit draws it) up to two
    // thirds of the screen, as many lines as the text has, within reason.
    int widest = 0;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        widest = std::max(widest, platform::TextExtentIn(m_text->GetHandle(), line.utf8_string()).width);
    const int screen = wxDisplay(unsigned(std::max(wxDisplay::GetFromWindow(parent ? parent : this), 0)))
                           .GetClientArea()
                           .width;
    const int width = std::clamp(widest + FromDIP(16), FromDIP(440), std::max(FromDIP(440), screen * 2 / 3));
    const int lines = std::clamp(int(text.Freq('\n')) + 2, 6, 24);
    m_text->SetMinSize(wxSize(width, m_text->GetCharHeight() * lines));
    row->Add(m_text, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, FromDIP(12));
    top->Add(row, 1, wxEXPAND);
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    ok->SetDefault();
    top->Add(ok, 0, wxALIGN_RIGHT | wxALL, FromDIP(12));
    SetSizer(top);
    top->SetSizeHints(this);
    Centre();
    ok->SetFocus();
}
