/*
 * Shows themed tooltips through one event filter that sees events of the whole application.
 * Pointer events run Update, which finds the registered window under the pointer and passes it to
 * the tracker; keys, clicks, the wheel and opening menus hide the popup instead. While there is a
 * target, a timer repeats Update, and OnTimer shows the popup once the tracker calls it due. The
 * registrations are raw window pointers, so they must be dropped when a window is destroyed. The
 * manager is made at the first Get() and deleted by a toolkit module at shutdown.
 */
#include "kit/FluentToolTip.h"

#include "kit/FluentNotebook.h"
#include "kit/UiThemeSetup.h"
#include "platform/PassivePopup.h"
#include "platform/WindowControl.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/module.h>
#include <wx/settings.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <cmath>
#include <memory>

namespace {

ToolTipManager* g_manager = nullptr;

// The toolkit finds modules through their class information and calls OnExit during its own
// cleanup, so the manager can still stop its timer and remove its filter there.
class ToolTipModule : public wxModule
{
public:
    bool OnInit() override { return true; }
    void OnExit() override { ToolTipManager::Shutdown(); }

private:
    wxDECLARE_DYNAMIC_CLASS(ToolTipModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(ToolTipModule, wxModule);

// A null on either side gives false, so callers may pass the result of a failed cast or an empty
// weak reference.
bool IsAncestorOrSelf(wxWindow* ancestor, wxWindow* w)
{
    for (; w; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

// Both ids are taken up to their top-level window before they are compared, so a foreground id
// from inside the same top-level still matches. An unknown id (0) counts as not in front.
bool IsInFront(wxWindow* window)
{
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top)
        return false;
    const platform::WindowId own = platform::WindowIdOfNativeHandle(top->GetHandle());
    const platform::WindowId front = platform::ForegroundWindow();
    return own != 0 && front != 0 && platform::TopLevelWindow(front) == platform::TopLevelWindow(own);
}

} // namespace

// ---------------------------------------------------------------------------

FluentToolTip::FluentToolTip(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_NONE)
{
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &FluentToolTip::OnPaint, this);
    platform::MakePopupPassive(GetHandle());
}

void FluentToolTip::ShowFor(wxWindow* target, const wxString& text)
{
    const wxPoint mouse = wxGetMousePosition();
    Move(mouse);
    const auto monitor = platform::MonitorNearest({mouse.x, mouse.y});
    if (!monitor)
        return;

    // The tip uses the target's font one point larger, but at least 10 points: 8 becomes 10, 11
    // becomes 12. SetFont keeps it for OnPaint, which must draw in the font measured here.
    wxFont font = target && target->GetFont().IsOk() ? target->GetFont()
                                                     : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetFractionalPointSize(std::max(font.GetFractionalPointSize() + 1, 10.0));
    SetFont(font);
    wxClientDC dc(this);
    dc.SetFont(font);
    const auto measure = [&dc](const wxString& s) { return dc.GetTextExtent(s).x; };
    const auto dip = [this](int v) { return FromDIP(v); };
    const auto& wa = monitor->workArea;
    ToolTipLayout layout = LayoutToolTip(text, {mouse.x, mouse.y}, {wa.x, wa.y, wa.width, wa.height},
                                         dc.GetCharHeight(), measure, dip);
    // OnPaint draws these lines as they are and does not wrap again, so lines, line height and
    // window size must come from the same layout.
    m_lines = std::move(layout.lines);
    m_lineHeight = layout.lineHeight;
    SetSize(layout.rect.x, layout.rect.y, layout.rect.width, layout.rect.height);
    Refresh();
    Show();
    Raise();
}

void FluentToolTip::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const UiTheme& theme = GetUiTheme();
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(ToWx(theme.SurfaceBackground)));
    dc.Clear();
    // Corners outside the rounded outline take the colour below a tooltip
    // most often: the window background.
    dc.SetBrush(wxBrush(ToWx(theme.WindowBackground)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(wxPoint(0, 0), size);
    // The context lives until the end of this if statement, so the outline is finished before the
    // DC draws the text over it.
    if (std::unique_ptr<wxGraphicsContext> gc{wxGraphicsContext::Create(dc)}) {
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        gc->SetBrush(wxBrush(ToWx(theme.SurfaceBackground)));
        gc->SetPen(wxPen(ToWx(theme.Border), 1));
        // The context may already shift odd-width lines onto pixel centres.
        const double o = gc->OffsetEnabled() ? 0.0 : 0.5;
        // With the half-pixel offset, a width of 100 puts the line's centre at 0.5 and 99.5, and
        // the one-pixel border fills exactly 0 to 100.
        gc->DrawRoundedRectangle(o, o, size.x - 1, size.y - 1, FromDIP(4));
    } else {
        dc.SetBrush(wxBrush(ToWx(theme.SurfaceBackground)));
        dc.SetPen(wxPen(ToWx(theme.Border), 1));
        dc.DrawRoundedRectangle(wxPoint(0, 0), size, FromDIP(4));
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWx(theme.Text));
    int y = FromDIP(8);
    for (const wxString& line : m_lines) {
        dc.DrawText(line, FromDIP(10), y);
        y += m_lineHeight;
    }
}

// ---------------------------------------------------------------------------

ToolTipManager& ToolTipManager::Get()
{
    if (!g_manager)
        g_manager = new ToolTipManager();
    return *g_manager;
}

void ToolTipManager::Shutdown()
{
    delete g_manager;
    g_manager = nullptr;
}

ToolTipManager::ToolTipManager() : m_pollTimer(this)
{
    // The filter list keeps a plain pointer to this object; the destructor has to take it out
    // again.
    wxEvtHandler::AddFilter(this);
    Bind(wxEVT_TIMER, &ToolTipManager::OnTimer, this);
}

ToolTipManager::~ToolTipManager()
{
    m_pollTimer.Stop();
    wxEvtHandler::RemoveFilter(this);
    // The popup may have gone with its parent window already; the weak reference is then null.
    if (m_tip)
        m_tip->Destroy();
}

void ToolTipManager::Hide()
{
    if (m_tip && m_tip->IsShown())
        m_tip->Hide();
}

// Hide() touches the popup alone. The tracker must be told too, because OnTimer asks it whether a
// tip is due.
void ToolTipManager::HideAndSuppress()
{
    Hide();
    m_tracker.Suppress();
}

void ToolTipManager::HideIfCurrent(wxWindow* window)
{
    // The null test matters: without a current target, a null window would compare equal.
    if (window && window == m_current.get())
        HideAndSuppress();
}

int ToolTipManager::FilterEvent(wxEvent& event)
{
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_MOTION || t == wxEVT_ENTER_WINDOW || t == wxEVT_LEAVE_WINDOW) {
        Update();
    } else if (t == wxEVT_TOOL_ENTER) {
        if (auto* tb = wxDynamicCast(event.GetEventObject(), wxToolBar)) {
            if (m_toolBars.count(tb)) {
                // The event's own id is the toolbar's; the tool's id is in its int, -1 once the
                // pointer has left the tools. FindById then finds nothing and HitTest reports no
                // target.
                m_toolUnderPointer[tb] = static_cast<wxCommandEvent&>(event).GetInt();
                platform::DisableNativeToolTips(tb->GetHandle());
            }
        }
        Update();
    } else if (t == wxEVT_DESTROY) {
        auto* w = wxDynamicCast(event.GetEventObject(), wxWindow);
        if (w) {
            if (m_tracker.Forget(w)) {
                Hide();
                m_current = nullptr;
                m_pollTimer.Stop();
            }
            // A stale entry would dangle, and a new window at the same address would inherit its
            // tooltip. The pointer serves merely as a key here.
            m_texts.erase(w);
            m_toolBars.erase(w);
            m_notebooks.erase(w);
            m_toolUnderPointer.erase(w);
        }
    } else if (t == wxEVT_KEY_DOWN || t == wxEVT_CHAR || t == wxEVT_CHAR_HOOK || t == wxEVT_MOUSEWHEEL ||
               t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN ||
               t == wxEVT_COMBOBOX_DROPDOWN || t == wxEVT_MENU_OPEN) {
        HideAndSuppress();
    } else if ((t == wxEVT_ACTIVATE && !static_cast<wxActivateEvent&>(event).GetActive()) ||
               (t == wxEVT_SHOW && !static_cast<wxShowEvent&>(event).IsShown())) {
        // Other windows closing or losing activation leave the tip alone. This includes the
        // popup's own hiding, as it is no ancestor of the target.
        if (m_current && IsAncestorOrSelf(wxDynamicCast(event.GetEventObject(), wxWindow), m_current.get()))
            HideAndSuppress();
    }
    // The filter just watches: normal processing goes on for every event.
    return Event_Skip;
}

// Climbs from the window under the pointer to the nearest registered one. If that one has nothing
// to show, the search ends there and its parents are not tried. A toolbar registration goes before
// a notebook's, and both before a plain text.
ToolTipTarget ToolTipManager::HitTest(wxWindow** window)
{
    *window = nullptr;
    const wxMouseState mouse = wxGetMouseState();
    if (mouse.LeftIsDown() || mouse.MiddleIsDown() || mouse.RightIsDown())
        return {};
    const wxPoint pos = mouse.GetPosition();
    wxWindow* w = wxFindWindowAtPoint(pos);
    if (w && m_tip && IsAncestorOrSelf(m_tip.get(), w))
        w = m_current.get(); // the passive popup itself: keep what is below it
    for (; w; w = w->GetParent()) {
        const bool isText = m_texts.count(w) != 0;
        const bool isBar = m_toolBars.count(w) != 0;
        const bool isBook = m_notebooks.count(w) != 0;
        if (!isText && !isBar && !isBook)
            continue;
        if (!w->IsShownOnScreen() || w->IsBeingDeleted() || !IsInFront(w))
            return {};
        ToolTipTarget hit;
        hit.window = w;
        if (isBar) {
            auto* tb = static_cast<wxToolBar*>(w);
            const auto it = m_toolUnderPointer.find(w);
            const wxToolBarToolBase* tool = it == m_toolUnderPointer.end() ? nullptr : tb->FindById(it->second);
            if (!tool || !tool->IsButton() || tool->GetShortHelp().empty())
                return {};
            // The id tells tools of one toolbar apart, which the window pointer alone cannot.
            hit.id = tool->GetId();
            hit.text = tool->GetShortHelp();
        } else if (isBook) {
            int tab = -1;
            hit.text = static_cast<FluentNotebook*>(w)->GetTabToolTip(w->ScreenToClient(pos), &tab);
            hit.id = tab;
            if (hit.text.empty())
                return {};
        } else {
            // Neither bar nor book, so the text entry exists and operator[] inserts nothing.
            hit.text = m_texts[w];
        }
        *window = w;
        return hit;
    }
    return {};
}

// Runs on pointer events and on timer ticks. Unless the tracker reports a change, the popup and
// the timer stay as they are.
void ToolTipManager::Update()
{
    wxWindow* window = nullptr;
    const ToolTipTarget hit = HitTest(&window);
    if (!m_tracker.Update(hit, ToolTipTracker::Clock::now()))
        return;
    Hide();
    m_current = window;
    if (m_tracker.HasTarget()) {
        // A resting pointer sends no events, so the timer has to notice when the tip falls due.
        if (!m_pollTimer.IsRunning())
            m_pollTimer.Start(40);
    } else {
        m_pollTimer.Stop();
    }
}

void ToolTipManager::OnTimer(wxTimerEvent&)
{
    // Comes first, so that a target hidden or covered since the last event is dropped before a tip
    // is shown for it.
    Update();
    if (!m_current || !m_tracker.IsDue(ToolTipTracker::Clock::now(), m_tip && m_tip->IsShown()))
        return;
    wxWindow* top = wxGetTopLevelParent(m_current.get());
    // The popup belongs to one top-level window; a target in another one needs a new popup.
    // Clearing the reference at once makes the next test create it.
    if (m_tip && m_tip->GetParent() != top) {
        m_tip->Destroy();
        m_tip = nullptr;
    }
    if (!m_tip)
        m_tip = new FluentToolTip(top);
    m_tip->ShowFor(m_current.get(), m_tracker.Current().text);
}

// ---------------------------------------------------------------------------

void SetFluentToolTip(wxWindow* window, const wxString& text)
{
    if (!window)
        return;
    auto& m = ToolTipManager::Get();
    window->UnsetToolTip();
    // An open popup holds the old lines, so it is closed before the text changes, even if the new
    // text is the same.
    m.HideIfCurrent(window);
    if (text.empty())
        m.m_texts.erase(window);
    else
        m.m_texts[window] = text;
}

void EnableFluentToolBarToolTips(wxToolBar* toolBar)
{
    if (!toolBar)
        return;
    auto& m = ToolTipManager::Get();
    toolBar->UnsetToolTip();
    platform::DisableNativeToolTips(toolBar->GetHandle());
    m.m_toolBars.insert(toolBar);
    m.HideIfCurrent(toolBar);
}

void EnableFluentNotebookToolTips(FluentNotebook* notebook)
{
    if (!notebook)
        return;
    auto& m = ToolTipManager::Get();
    m.m_notebooks.insert(notebook);
    m.HideIfCurrent(notebook);
}
