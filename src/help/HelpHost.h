#pragma once

// What the help windows (first-run wizard, about box, what's new, share
// prompt) ask of the main window around them. The main frame implements it;
// tests pass a fake, so no help window includes the main frame.

#include "core/history/HistoryFileCounter.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

class MyHotKeyControlWrapper;
class MyTabFrameBase;
class wxWindow;
struct LiveOptions;
namespace platform {
class LinkOpener;
}

class HelpHost
{
public:
    virtual ~HelpHost() = default;

    // The parent of the modal dialogs.
    virtual wxWindow* Window() = 0;
    virtual platform::LinkOpener& Links() = 0;
    // The program's hotkeys; null when none are registered (tests).
    virtual MyHotKeyControlWrapper* Hotkeys() = 0;
    virtual LiveOptions& LiveForChange() = 0;
    // The history tab that clipboard changes go to (null: none).
    virtual MyTabFrameBase* CatchTab() = 0;
    virtual std::vector<MyTabFrameBase*> Tabs() = 0;
    virtual bool IsPortable() = 0;
    // Copies and pastes over every run.
    virtual uint64_t CopiesAndPastes() = 0;
    // The next clipboard change is captured even when it follows the last
    // one closely. `captured` runs once the history has taken that change
    // (or found it off or empty), from inside the capture: defer real work.
    // It never runs when no history captures.
    virtual void LetNextClipboardChangeThrough(std::function<void()> captured) = 0;
    // Ends the program without a question and starts it again.
    virtual void QuitAndRestart() = 0;
    // The wizard is being destroyed.
    virtual void WizardGone() = 0;

    // A message box with an OK button, and a Yes/No question (No the
    // default); message boxes unless a test answers them.
    virtual void Tell(wxWindow* parent, const wxString& text, const wxString& caption);
    virtual bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption);

    // Counts for the help windows, read off the GUI thread; the reads end
    // with the host (with the main window).
    HistoryFileCounter& Counter() { return m_counter; }

private:
    HistoryFileCounter m_counter;
};
