#pragma once

// Pasting, copying and typing snippets, a part of the snippet tab. The
// paste goes through the history tab's engine (it waits for the target to
// read the clipboard by running the event loop, then puts the kept contents
// back), behind a guard that sends no keystroke after a failed write and
// waits for held modifiers at most five seconds.

#include "core/snippets/SNDataProvider.h"

#include <functional>
#include <memory>

class PasteHost;
class SNFrame;
struct MacroEnvironment;

class SnippetPasting
{
public:
    // resetFilter: the tab's Reset of its search, after a paste or copy
    // when the tree is to collapse.
    SnippetPasting(SNFrame& tab, std::function<void()> resetFilter);
    ~SnippetPasting();

    // The Paste, Copy and Type in commands on the tab.
    void BindCommands();
    // Pastes the item (macros expanded) into the window in front; the clip
    // menu passes true (the main window is neither hidden nor shown). False
    // when nothing was pasted.
    bool PasteSnippet(const SNDataPtr& item, bool fromClipMenu);
    // A paste or a type in still waits on the loop (for held keys, the
    // target, its read of the clipboard).
    bool IsPasteWaiting() const;
    // The window around the tab is going: a paste still waiting ends now,
    // while what it puts back at its end is there.
    void LeaveHost();
    // The desktop side, with the tab's current options.
    PasteHost& PasteDesktop();
    MacroEnvironment MacroEnv();

private:
    struct State;
    void CopyFocused();
    void TypeInFocused();

    SNFrame& m_tab;
    std::function<void()> m_resetFilter;
    // Made on first use; shared, so that a paste still running holds it.
    std::shared_ptr<State> m_state;
};
