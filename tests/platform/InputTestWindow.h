#pragma once

// The receiving peer of the input tests: a top-level window of this test
// program with a multi-line text box that takes the keyboard focus.

#include "platform/WindowControl.h"
#include "support/EventWait.h"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace testpeer {

class TextWindow
{
public:
    explicit TextWindow(const wxString& title, wxPoint pos = wxPoint(80, 80))
    {
        frame = new wxFrame(nullptr, wxID_ANY, title, pos, wxSize(360, 240));
        text = new wxTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, wxSize(300, 200),
                              wxTE_MULTILINE | wxTE_PROCESS_TAB);
        text->SetMinSize(wxSize(300, 200));
        // Made at a size of its own and kept there by a sizer: the frame
        // alone would size it to its first allocation, a pixel high, and
        // the toolkit complains.
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(text, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    ~TextWindow() { frame->Destroy(); }
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    platform::WindowId Id() const { return platform::WindowIdOfNativeHandle(frame->GetHandle()); }

    bool HasKeyboardFocus() const
    {
        return platform::ForegroundWindow() == Id() && frame->IsActive() &&
               wxWindow::FindFocus() == text;
    }

    // Waits until the window manager has taken the window in (activation
    // requests for a window it does not manage yet are ignored).
    bool WaitManaged()
    {
        return testsupport::PumpUntil([&] {
            if (Id() == 0 || !frame->IsShownOnScreen())
                return false;
            for (const auto& e : platform::TopLevelWindows())
                if (e.window == Id())
                    return true;
            return false;
        });
    }

    // Brings the window to the front with the text box focused.
    bool Focus()
    {
        if (!WaitManaged())
            return false;
        platform::ActivateWindow(Id());
        text->SetFocus();
        return testsupport::PumpUntil([&] { return HasKeyboardFocus(); });
    }

    std::string Utf8() const { return text->GetValue().utf8_string(); }

    wxFrame* frame;
    wxTextCtrl* text;
};

} // namespace testpeer
