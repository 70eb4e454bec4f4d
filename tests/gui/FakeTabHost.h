/*
 * Lets tab code run in a test without a real main window by implementing the TabHost interface. A
 * test fills fields such as live, tabs, current, active and modal, hands the object to the tab,
 * then reads what the calls left behind. Some requests raise a counter or append to titles, others
 * are ignored or get a fixed answer. The counters only go up, so a test that looks at a second
 * step should compare with the value before it.
 */
#pragma once

// A window around a tab for tests: records what the tab asks of it and
// answers from plain fields.

#include "core/options/LiveOptions.h"
#include "tabs/TabHost.h"

#include <cstdint>
#include <vector>

class FakeTabHost : public TabHost
{
public:
    void HidePreview() override { ++previewHides; }
    void ShowPreview(const ClipPreviewData&, const PreviewPlacement&) override { ++previewShows; }
    void StartHoverPreviewTimer() override {}
    bool HoverPreviewAllowed() const override { return true; }
    void ShowMainWindow() override { ++shows; }
    void HideMainWindow() override { ++hides; }
    bool IsMainWindowActive() const override { return active; }
    // With current still null, this is false for every real tab until the test picks one.
    bool IsCurrentTab(const MyTabFrameBase* tab) const override { return tab == current; }
    void SetViewTitle(const wxString& view) override { titles.push_back(view); }
    ClipboardListener* Listener() override { return nullptr; }
    const MyClipboardBaseFormatFilter* CaptureFormatFilter() const override { return nullptr; }
    void SendPasteKeystroke() override { ++pasteKeystrokes; }
    std::uint64_t PasteTarget() const override { return 0; }
    bool IsForegroundAppExcluded() override { return false; }
    void CountCopyOrPaste(bool) override {}
    bool TakeSuppressedContextMenu() override { return false; }
    bool IsIdle() const override { return !modal; }
    const LiveOptions& Live() const override { return live; }
    // Same object as Live() returns, so a change made here is seen there at once.
    LiveOptions& LiveForChange() override { return live; }
    void UpdateShortcutLabelsState() override {}
    std::vector<MyTabFrameBase*> AllTabs() const override { return tabs; }
    void UnlockOtherTabs(const wxString&) override {}
    wxString DatabasePathOf(const wxString&, long) const override { return databasePath; }
    void ShowNotification(const wxString&) override {}

    LiveOptions live;
    wxString databasePath;
    const MyTabFrameBase* current = nullptr;
    std::vector<MyTabFrameBase*> tabs;
    bool active = false;
    bool modal = false;
    int previewHides = 0, previewShows = 0, shows = 0, hides = 0, pasteKeystrokes = 0;
    std::vector<wxString> titles;
};
