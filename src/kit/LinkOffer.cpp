/*
 * Asks the desktop to open an address and, if that fails, shows a modal dialog from which it can
 * be copied. Failure comes in two ways: OpenLink returns false at once, or its callback runs later
 * and queues the dialog on the event loop.
 */
#include "kit/LinkOffer.h"

#include "core/clips/ClipboardAccess.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/DesktopServices.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace {

void Offer(wxWindow* parent, const wxString& url)
{
    LinkOfferDlg dialog(parent, url);
    dialog.ShowModal();
}

} // namespace

void OpenLinkOrOffer(wxWindow* parent, platform::LinkOpener& links, const wxString& url)
{
    // The callback can run long after this function has returned, so it holds the address by value
    // and the parent by weak reference.
    wxWeakRef<wxWindow> owner(parent);
    const bool started = links.OpenLink(url.utf8_string(), [owner, url] {
        // Out of the handler's end notice before a dialog runs its loop.
        if (wxTheApp)
            wxTheApp->CallAfter([owner, url] { Offer(owner.get() ? owner.get() : wxTheApp->GetTopWindow(), url); });
    });
    if (!started)
        Offer(parent, url);
}

LinkOfferDlg::LinkOfferDlg(wxWindow* parent, const wxString& url)
    : wxDialog(parent, wxID_ANY, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Kestrivon"))
{
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    ApplyThemeToWindowFrame(this);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  _("The desktop could not open this address (is a web browser installed?). Copy "
                                    "it and open it in a browser:"));
    // Wrapped before SetSizerAndFit, so the dialog's height counts the wrapped lines.
    text->Wrap(FromDIP(380));
    top->Add(text, 0, wxEXPAND | wxALL, 15);
    // The whole address shows, broken anywhere: one line would hide most
    // of a long one.
    m_address = new wxTextCtrl(this, wxID_ANY, url, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_CHARWRAP);
    // Room for three lines of text plus a small allowance.
    m_address->SetMinSize(wxSize(FromDIP(380), m_address->GetCharHeight() * 3 + FromDIP(8)));
    top->Add(m_address, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* copy = new wxButton(this, ID_COPY, _("&Copy address"));
    copy->SetDefault();
    buttons->Add(copy, 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, wxID_CLOSE, _("Close")));
    top->Add(buttons, 0, wxEXPAND | wxALL, 15);
    SetSizerAndFit(top);
    // Escape acts as the Close button, which does not have the usual cancel id.
    SetEscapeId(wxID_CLOSE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Copied() reports whether the clipboard took the address; the dialog ends with wxID_OK
        // either way.
        m_copied = SetClipboardText(m_address->GetValue());
        EndModal(wxID_OK);
    }, ID_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, wxID_CLOSE);
    // With the address focused and selected, the copy shortcut works at once.
    m_address->SetFocus();
    m_address->SelectAll();
    CentreOnParent();
}
