#include "kit/MessageBox.h"

#include "kit/FitDialogToDisplay.h"
#include "kit/UiThemeSetup.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace {

// Below, right of, above or left of the owner, the first that fits the
// room of the owner's display; false when none fits.
bool PlaceBeside(wxWindow& box, const wxWindow& owner)
{
    const wxRect o = owner.GetScreenRect();
    const wxSize s = box.GetSize();
    const wxRect area = RoomOf(&owner);
    const int cx = o.x + (o.width - s.x) / 2;
    const int cy = o.y + (o.height - s.y) / 2;
    const wxPoint tries[] = {{cx, o.GetBottom() + 1}, {o.GetRight() + 1, cy}, {cx, o.y - s.y}, {o.x - s.x, cy}};
    for (wxPoint p : tries) {
        p.x = std::clamp(p.x, area.x, std::max(area.x, area.GetRight() + 1 - s.x));
        p.y = std::clamp(p.y, area.y, std::max(area.y, area.GetBottom() + 1 - s.y));
        if (area.Contains(wxRect(p, s)) && !wxRect(p, s).Intersects(o)) {
            box.Move(p);
            return true;
        }
    }
    return false;
}

// The toolkit's box builds its window only when shown: these hooks size
// and place it then.
class MessageBoxDialog : public wxGenericMessageDialog
{
public:
    MessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style, bool beside)
        : wxGenericMessageDialog(parent, text, caption, style), m_beside(beside)
    {
        // The controls are made and fitted when shown: with the interface
        // font set now they are measured in it. Set later (the program sets
        // it on every new window as it appears) it would grow the texts
        // inside the sizes already fitted and cut them.
        SetFont(GetInterfaceFont());
        // Without a Cancel button the toolkit takes Escape (and the close
        // box) as the affirmative answer; No is the one that changes nothing.
        if ((style & wxYES_NO) == wxYES_NO && !(style & wxCANCEL))
            SetEscapeId(wxID_NO);
        // The toolkit's button row leaves Cancel as default to no one.
        if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
            Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
                e.Skip();
                if (auto* cancel = dynamic_cast<wxButton*>(FindWindow(wxID_CANCEL))) {
                    cancel->SetDefault();
                    cancel->SetFocus();
                }
            });
    }

protected:
    void AddMessageDialogDetails(wxSizer* sizer) override
    {
        // The toolkit breaks the message only at its own line breaks: a long
        // sentence made the box as wide as the screen and was cut there.
        const int d = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
        const int screen = wxDisplay(d == wxNOT_FOUND ? 0u : unsigned(d)).GetClientArea().width;
        const int widest = std::min(GetCharWidth() * 70, screen * 3 / 5);
        for (wxWindow* child : GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetBestSize().x > widest)
                text->Wrap(widest);
        // The window manager shortens a title wider than the box; leave
        // room for its buttons too.
        sizer->Add(GetTextExtent(GetTitle()).x + FromDIP(160), 0);
    }
    void DoCentre(int direction) override
    {
        wxWindow* parent = GetParent();
        if (!m_beside || !parent || !parent->IsShown() || !PlaceBeside(*this, *parent))
            wxGenericMessageDialog::DoCentre(direction);
    }

private:
    bool m_beside;
};

} // namespace

int ShowMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent,
                   MessageBoxPlace place, const MessageBoxButtons& buttons)
{
    if (!(style & wxICON_MASK))
        style |= (style & wxYES_NO) ? wxICON_QUESTION : wxICON_INFORMATION;
    if (parent)
        parent = wxGetTopLevelParent(parent);
    MessageBoxDialog box(parent, text, caption.empty() ? _("Message") : caption, style,
                         place == MessageBoxPlace::BesideParent);
    if (!buttons.ok.empty() || !buttons.cancel.empty())
        box.SetOKCancelLabels(buttons.ok.empty() ? wxMessageDialogBase::ButtonLabel(wxID_OK)
                                                 : wxMessageDialogBase::ButtonLabel(buttons.ok),
                              buttons.cancel.empty() ? wxMessageDialogBase::ButtonLabel(wxID_CANCEL)
                                                     : wxMessageDialogBase::ButtonLabel(buttons.cancel));
    switch (box.ShowModal()) {
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    case wxID_CANCEL:
        return wxCANCEL;
    default:
        return wxOK;
    }
}
