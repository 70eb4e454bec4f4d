#pragma once

// Catches the next message box the program shows (a toolkit-drawn one, as
// the program's message boxes are), notes what it shows, saves its picture
// and answers it. A box that never comes, or comes as GTK's own dialog,
// is given up on after a deadline and sent Escape.

#include "KitShots.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <chrono>
#include <string>

namespace kittest {

struct Seen
{
    wxString title;
    wxString message;
    bool icon = false;
    wxRect rect;
    int titleWidth = 0;
    bool darkBackground = false;
    long iconStyle = 0; // the wxICON_ flag it was made with
    double textPoints = 0; // the size of the message's font
    wxString cutText;      // a text or button label drawn narrower than it is
    wxString outsideText;  // a text that reaches past the box's edges
    bool hadKeyboard = false;
    bool keyLeftItOpen = false; // the typed key did not close it
};

// A key the user types at the box instead of an answer given to it.
struct TypeKey
{
    int key;
};

// Waits for the box to come up, notes what it shows, saves its picture
// (unless `shot` is empty) and closes it with `reply`, or types a key at it
// once it has the keyboard (a box the key leaves open is closed with Cancel
// after a deadline, and `seen.keyLeftItOpen` says so).
class BoxWatch : public wxTimer
{
public:
    BoxWatch(std::string shot, int reply, std::chrono::seconds deadline = std::chrono::seconds(10))
        : m_shot(std::move(shot)), m_reply(reply), m_deadline(deadline)
    {
        Start(20);
    }
    BoxWatch(std::string shot, TypeKey key) : m_shot(std::move(shot)), m_key(key.key) { Start(20); }
    void Notify() override
    {
        if (m_typedAt != std::chrono::steady_clock::time_point()) {
            if (!m_typed || !m_typed->IsShown()) {
                Stop();
            } else if (std::chrono::steady_clock::now() - m_typedAt > std::chrono::seconds(5)) {
                Stop();
                seen.keyLeftItOpen = true;
                m_typed->EndModal(wxID_CANCEL);
            }
            return;
        }
        if (std::chrono::steady_clock::now() - m_start > m_deadline) {
            Stop();
            wxUIActionSimulator().Char(WXK_ESCAPE);
            return;
        }
        for (wxWindow* w : wxTopLevelWindows) {
            auto* box = dynamic_cast<wxGenericMessageDialog*>(w);
            if (!box || !box->IsShownOnScreen() || !testsupport::WaitPainted(box))
                continue;
            Stop();
            seen.title = box->GetTitle();
            seen.message = box->GetMessage();
            seen.iconStyle = box->GetMessageDialogStyle() & wxICON_MASK;
            seen.rect = box->GetScreenRect();
            seen.titleWidth = box->GetTextExtent(seen.title).x;
            for (wxWindow* child : box->GetChildren())
                seen.icon = seen.icon || dynamic_cast<wxStaticBitmap*>(child);
            m_client = wxRect(box->ClientToScreen(wxPoint()), box->GetClientSize());
            NoteTexts(box);
            const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(box));
            if (!m_shot.empty())
                shot.Save(m_shot);
            // Just inside the bottom-left corner: the box's own background.
            const ThemeColour corner = shot.At(shot.rect.x + 3, shot.rect.y + shot.rect.height - 4);
            seen.darkBackground = 0.2126 * corner.r + 0.7152 * corner.g + 0.0722 * corner.b < 100;
            if (m_key == 0) {
                box->EndModal(m_reply);
                return;
            }
            box->Raise();
            seen.hadKeyboard = testsupport::PumpUntil([&] {
                wxWindow* focus = wxWindow::FindFocus();
                return box->IsActive() && (focus == box || box->IsDescendant(focus));
            });
            wxUIActionSimulator().Char(m_key);
            m_typed = box;
            m_typedAt = std::chrono::steady_clock::now();
            Start(20);
            return;
        }
    }
    Seen seen;

private:
    void NoteTexts(wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren()) {
            NoteTexts(child);
            const bool text = dynamic_cast<wxStaticText*>(child) != nullptr;
            if (!text && !dynamic_cast<wxButton*>(child))
                continue;
            if (text && seen.textPoints == 0)
                seen.textPoints = child->GetFont().GetFractionalPointSize();
            if (text && !m_client.Contains(child->GetScreenRect()) && seen.outsideText.empty())
                seen.outsideText = child->GetLabel();
            // The toolkit lays out a fractional font size a pixel or two
            // narrower than wx measures it.
            const wxString label = wxControl::RemoveMnemonics(child->GetLabel());
            if (child->GetSize().x + 2 < child->GetTextExtent(label).x && seen.cutText.empty())
                seen.cutText = label;
        }
    }

    std::string m_shot;
    wxRect m_client;
    int m_reply = wxID_CANCEL;
    int m_key = 0;
    std::chrono::seconds m_deadline{10};
    wxWeakRef<wxDialog> m_typed;
    std::chrono::steady_clock::time_point m_typedAt;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace kittest
