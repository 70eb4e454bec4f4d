#pragma once

// The main window's clip preview: the one popup, placed beside the current
// tab's list or at a point, and the hover watch that ends a hover preview
// once the pointer leaves the rows.

#include "kit/PreviewTip.h"

#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

class MyTabFrameBase;
class wxTopLevelWindow;
struct LiveOptions;

class PreviewController : public wxEvtHandler
{
public:
    // What the preview asks of the window it belongs to.
    struct Frame
    {
        std::function<MyTabFrameBase*()> currentTab;
        std::function<std::vector<MyTabFrameBase*>()> tabs;
        // Set up and no modal dialog running.
        std::function<bool()> settled;
        std::function<const LiveOptions&()> live;
    };

    PreviewController(wxTopLevelWindow& window, Frame frame);
    ~PreviewController() override;

    void Hide();
    // A preview beside the list shows only while the main window itself is
    // the active window (set up, no modal dialog over it); it hides when
    // another window, one of the program's too, becomes active. A preview
    // at a point (the quick paste's) shows over any window.
    void Show(const ClipPreviewData& data, const PreviewPlacement& placement);
    bool MainWindowActive() const;
    // Options, metrics and fonts again, then placed anew.
    void Refresh();
    void Reposition();
    // Starts the 100 ms hover watch after a hover preview.
    void StartHoverTimer();

    // An empty member asks the tab's own list; tests put other lists in.
    PreviewListAccess& Lists() { return m_lists; }
    PreviewTip* Popup() const { return m_popup; }
    bool HoverMode() const { return m_hoverMode; }
    bool IsHoverTimerRunning() const { return m_hoverTimer && m_hoverTimer->IsRunning(); }
    int HoverTimerId() const { return m_hoverTimer ? m_hoverTimer->GetId() : wxID_ANY; }

private:
    void PlaceBesideList(wxWindow* list);
    void OnHoverTimer(wxTimerEvent& event);
    void OnWindowGeometry(wxEvent& event);
    void OnWindowActivate(wxActivateEvent& event);

    wxTopLevelWindow& m_window;
    Frame m_frame;
    PreviewTip* m_popup = nullptr; // child of the window, made on first use
    bool m_hoverMode = false;      // shown beside the list by hovering
    PreviewListAccess m_lists;
    std::unique_ptr<wxTimer> m_hoverTimer; // made on first use
};
