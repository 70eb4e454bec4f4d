/*
 * Supplies the building blocks that the help dialogs are assembled from. A link made by MakeLink
 * answers clicks with a wxEVT_HYPERLINK handler that calls OpenLink, and BindEnterOnLinks raises
 * the same event for the keyboard, so both routes meet the address check in OpenLink. The
 * functions keep no state between calls, and the controls they create belong to the parent window
 * passed in.
 */
#include "help/HelpUi.h"

#include "core/clips/ClipboardAccess.h"
#include "core/help/VersionInfo.h"
#include "core/shell/ProgramLinks.h"
#include "kit/FluentIcons.h"
#include "kit/LinkOffer.h"
#include "kit/UiThemeSetup.h"
#include "platform/DesktopServices.h"

#include <wx/dialog.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace helpui {

namespace {
constexpr int kClipboardIcon = 25; // FLUENT_CLIPBOARD_16_REGULAR
}

wxBitmapBundle ProgramIcon(int size)
{
    return FluentIcons::Get(kClipboardIcon, ToWx(GetUiTheme().Accent), wxSize(size, size));
}

bool OpenLink(wxWindow* parent, platform::LinkOpener& links, const wxString& url)
{
    // The result says only whether the address was accepted: true does not mean that a page
    // opened.
    if (!programlinks::IsProgramLink(url))
        return false;
    OpenLinkOrOffer(parent, links, url);
    return true;
}

wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const wxString& text, int wrap, const wxFont& font,
                       const wxColour& colour, int bottom)
{
    auto* label = new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL, "staticText");
    label->SetLabelText(text);
    label->SetFont(font);
    label->SetForegroundColour(colour);
    // Wrap measures with the current font, so it has to follow SetFont.
    label->Wrap(wrap);
    sizer->Add(label, 0, wxEXPAND | wxBOTTOM, bottom);
    return label;
}

wxGenericHyperlinkCtrl* MakeLink(wxWindow* parent, const wxString& label, const wxString& url,
                                 platform::LinkOpener& links, long style)
{
    auto* link = new wxGenericHyperlinkCtrl(parent, wxID_ANY, help::AboutLinkLabel(label), url, wxDefaultPosition,
                                            wxDefaultSize, style, "hyperlink");
    const wxColour accent = ToWx(GetUiTheme().Accent);
    link->SetNormalColour(accent);
    link->SetVisitedColour(accent);
    link->SetHoverColour(accent);
    link->SetBackgroundColour(parent->GetBackgroundColour());
    // The handler keeps a reference to `links`, which must outlive the control. Not skipping the
    // event marks it handled, so the control does not launch the browser itself.
    link->Bind(wxEVT_HYPERLINK, [&links, parent](wxHyperlinkEvent& e) { OpenLink(parent, links, e.GetURL()); });
    return link;
}

bool CopyText(const wxString& text)
{
    // Silences wxWidgets log messages during the copy; callers learn of a failure from the result.
    wxLogNull quiet;
    return SetClipboardText(text);
}

void BindEnterOnLinks(wxDialog* dialog)
{
    dialog->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(wxWindow::FindFocus());
        if (link && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
            wxHyperlinkEvent activate(link, link->GetId(), link->GetURL());
            link->GetEventHandler()->ProcessEvent(activate);
            // Returning without Skip keeps Enter from also pressing the dialog's default button.
            return;
        }
        e.Skip();
    });
}

void CentreOnDisplay(wxDialog* dialog)
{
    dialog->CentreOnScreen(wxBOTH);
    // Not while the user drags an edge, nor once maximized.
    dialog->Bind(wxEVT_SIZE, [dialog](wxSizeEvent& e) {
        if (!wxGetMouseState().LeftIsDown() && !dialog->IsMaximized())
            dialog->CentreOnScreen(wxBOTH);
        // Lets the dialog's own size handling lay out its sizer.
        e.Skip();
    });
}

} // namespace helpui
