#pragma once

// Opening a web address with the desktop. When the desktop cannot open it
// (no browser, no handler), a window says so and offers the address to
// copy, instead of the failure going only to the log.

#include <wx/dialog.h>

namespace platform {
class LinkOpener;
}
class wxTextCtrl;

// Opens `url`; a failure now or once the handler has ended shows
// LinkOfferDlg over `parent` (or the application's top window when
// `parent` has gone meanwhile).
void OpenLinkOrOffer(wxWindow* parent, platform::LinkOpener& links, const wxString& url);

class LinkOfferDlg : public wxDialog
{
public:
    enum
    {
        ID_COPY = 10001,
    };
    LinkOfferDlg(wxWindow* parent, const wxString& url);

    wxTextCtrl* GetAddressField() const { return m_address; }
    bool Copied() const { return m_copied; }

private:
    wxTextCtrl* m_address = nullptr;
    bool m_copied = false;
};
