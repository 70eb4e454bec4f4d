#pragma once

// What the main window's hotkeys, tray and show/hide ask of the capturing
// history tab. The history panel implements it; the main window reaches it
// through its capturing tab and does nothing when that tab is not a history
// panel.

#include <cstdint>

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
};
