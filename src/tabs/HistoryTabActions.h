#pragma once

// What the main window, its hotkeys, tray, options and database pages ask
// of the capturing history tab. The history panel implements it and hands
// it out through MyTabFrameBase::History(); the main window reaches it
// through its capturing tab and does nothing when that tab is not a
// history panel.

#include "core/history/HistoryTabRules.h"
#include "tabs/CleanupTarget.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class DuplicateList;
class MyDataProvider;
namespace capture { class CaptureObserver; }

class HistoryTabActions
{
public:
    virtual ~HistoryTabActions() = default;

    // Smart Capture: the next clipboard change within 1000 ms of `tick` is
    // captured even while monitoring is off.
    virtual void ArmSmartCapture(std::uint32_t tick) = 0;
    // The next (or previous) stored clip onto the clipboard, optionally as
    // plain text, previewed at the caret and pasted when the options say so.
    virtual void QuickPaste(bool next, bool plain) = 0;
    // The clipboard's plain text only, pasted into the foreground window.
    virtual void PasteClipboardAsPlainText() = 0;
    // Re-reads the capture format filters (after the options dialog).
    virtual void LoadFormatFilters() = 0;
    // The list's current row into view (when the main window is shown).
    virtual void ScrollCurrentRowIntoView() = 0;

    // What the capture service tells this tab's results to; the main window
    // names it the service's catcher while this tab captures.
    virtual capture::CaptureObserver* ResultsObserver() { return nullptr; }
    // The history store (null before it is made).
    virtual MyDataProvider* GetProvider() const { return nullptr; }
    // The recent duplicates the capture checks against (null: none kept).
    virtual DuplicateList* GetDuplicateList() const { return nullptr; }
    // Re-read after the options dialog changed them.
    virtual void LoadOptions() {}
    virtual void LoadSound() {}
    // The "fewer rows" / "more rows" menu items, applied with `apply`.
    virtual void UpdateLessMenuItem(bool apply) { (void)apply; }
    virtual void UpdateMoreMenuItem(bool apply) { (void)apply; }
    virtual void SetStoredItemsLimit(int64_t limit) { (void)limit; }
    // What the clean-up window needs of this tab (null: nothing to clean);
    // it goes quiet when the tab goes.
    virtual std::unique_ptr<CleanupTarget> MakeCleanupTarget() { return nullptr; }
    // Clips copied that are only in memory (the history waits for its new
    // password, is locked, or cannot be written now), and why; and the
    // changes the user made that wait for another program's lock.
    virtual HeldClips ClipsHeldInMemory() { return {}; }
    // The user quits without them: their loss needs no telling later.
    virtual void LetHeldClipsGo() {}
};
