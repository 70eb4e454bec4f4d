#pragma once

// Themed tooltips in place of the native ones: one process-wide manager
// watches pointer events of every window and, after the pointer has rested
// on a registered target for a second, shows one passive popup below it.

#include "core/kit/ToolTipLayout.h"

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <map>
#include <set>
#include <vector>

class wxToolBar;
class FluentNotebook;

// Registers (or with an empty text removes) a window's themed tooltip and
// drops its native one.
void SetFluentToolTip(wxWindow* window, const wxString& text);
// Shows the tools' short help as themed tooltips; native ones go off.
void EnableFluentToolBarToolTips(wxToolBar* toolBar);
// Shows the full captions of cut tabs.
void EnableFluentNotebookToolTips(FluentNotebook* notebook);

class FluentToolTip : public wxPopupWindow
{
public:
    explicit FluentToolTip(wxWindow* parent);

    // Lays the text out near the pointer and shows the popup without
    // taking the focus; stays hidden when no monitor is known.
    void ShowFor(wxWindow* target, const wxString& text);
    const std::vector<wxString>& Lines() const { return m_lines; }

private:
    void OnPaint(wxPaintEvent& event);

    std::vector<wxString> m_lines;
    int m_lineHeight = 0;
};

class ToolTipManager : public wxEvtHandler, public wxEventFilter
{
public:
    static ToolTipManager& Get();
    // Deletes the instance; the toolkit's shutdown calls it.
    static void Shutdown();

    int FilterEvent(wxEvent& event) override;

    // For tests and the registrations.
    FluentToolTip* Tip() const { return m_tip.get(); }
    wxWindow* CurrentTarget() const { return m_current.get(); }
    const ToolTipTracker& Tracker() const { return m_tracker; }
    void HideAndSuppress();

private:
    friend void SetFluentToolTip(wxWindow*, const wxString&);
    friend void EnableFluentToolBarToolTips(wxToolBar*);
    friend void EnableFluentNotebookToolTips(FluentNotebook*);

    ToolTipManager();
    ~ToolTipManager() override;

    ToolTipTarget HitTest(wxWindow** window);
    void Update();
    void OnTimer(wxTimerEvent& event);
    void HideIfCurrent(wxWindow* window);
    void Hide();

    std::map<wxWindow*, wxString> m_texts;
    std::set<wxWindow*> m_toolBars;
    std::set<wxWindow*> m_notebooks;
    // GTK cannot tell the tool at a point: the last tool the pointer entered.
    std::map<wxWindow*, int> m_toolUnderPointer;
    wxWeakRef<wxWindow> m_current;
    ToolTipTracker m_tracker;
    wxWeakRef<FluentToolTip> m_tip;
    wxTimer m_pollTimer;
};
