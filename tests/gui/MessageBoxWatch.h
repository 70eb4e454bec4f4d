#pragma once

// Catches the next message box the program shows (a toolkit-drawn one, as
// the program's message boxes are), notes what it shows, saves its picture
// and answers it. A box that never comes, or comes as GTK's own dialog,
// is given up on after a deadline and sent Escape.

#include "KitShots.h"

#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/statbmp.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <string>

namespace kittest {

struct Seen
{
    wxString title;
    bool icon = false;
    wxRect rect;
    int titleWidth = 0;
    bool darkBackground = false;
    long iconStyle = 0; // the wxICON_ flag it was made with
};

// Waits for the box to come up, notes what it shows, saves its picture
// (unless `shot` is empty) and closes it with `reply`.
class BoxWatch : public wxTimer
{
public:
    BoxWatch(std::string shot, int reply) : m_shot(std::move(shot)), m_reply(reply) { Start(20); }
    void Notify() override
    {
        if (std::chrono::steady_clock::now() - m_start > std::chrono::seconds(10)) {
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
            seen.iconStyle = box->GetMessageDialogStyle() & wxICON_MASK;
            seen.rect = box->GetScreenRect();
            seen.titleWidth = box->GetTextExtent(seen.title).x;
            for (wxWindow* child : box->GetChildren())
                seen.icon = seen.icon || dynamic_cast<wxStaticBitmap*>(child);
            const kittest::Shot shot = kittest::Capture(kittest::ScreenRectOf(box));
            if (!m_shot.empty())
                shot.Save(m_shot);
            // Just inside the bottom-left corner: the box's own background.
            const ThemeColour corner = shot.At(shot.rect.x + 3, shot.rect.y + shot.rect.height - 4);
            seen.darkBackground = 0.2126 * corner.r + 0.7152 * corner.g + 0.0722 * corner.b < 100;
            box->EndModal(m_reply);
            return;
        }
    }
    Seen seen;

private:
    std::string m_shot;
    int m_reply;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

} // namespace kittest
