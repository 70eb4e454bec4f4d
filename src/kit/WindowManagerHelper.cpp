#include "kit/WindowManagerHelper.h"

#include "core/layout/WindowLayout.h"
#include "platform/WindowControl.h"
#include "platform/WindowState.h"

#include <wx/config.h>
#include <wx/toplevel.h>

#include <climits>

wxBEGIN_EVENT_TABLE(WindowManagerHelper, wxEvtHandler)
    EVT_SIZE(WindowManagerHelper::OnSize)
    EVT_MOVE(WindowManagerHelper::OnMove)
    EVT_SHOW(WindowManagerHelper::OnShow)
wxEND_EVENT_TABLE()

namespace {

class PathKeeper
{
public:
    explicit PathKeeper(wxConfigBase* cfg) : m_cfg(cfg), m_path(cfg->GetPath()) {}
    ~PathKeeper() { m_cfg->SetPath(m_path); }

private:
    wxConfigBase* m_cfg;
    wxString m_path;
};

int ReadInt(wxConfigBase* cfg, const wxString& key, int def)
{
    long v = def;
    cfg->Read(key, &v, long(def));
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

} // namespace

WindowManagerHelper::WindowManagerHelper(wxTopLevelWindow* window, const wxString& name)
    : m_window(window), m_name(name)
{
}

void WindowManagerHelper::Load(wxPoint& position, wxSize& size)
{
    wxConfigBase* cfg = wxConfigBase::Get();
    PathKeeper keep(cfg);
    cfg->SetPath("/Layout/" + m_name);
    LayoutRect r{ReadInt(cfg, "PosX", -1), ReadInt(cfg, "PosY", -1), ReadInt(cfg, "SizeW", size.x),
                 ReadInt(cfg, "SizeH", size.y)};
    std::vector<LayoutRect> areas;
    for (const auto& m : platform::Monitors())
        areas.push_back({m.workArea.x, m.workArea.y, m.workArea.width, m.workArea.height});
    r = ClampLayout(r, areas);
    m_maximized = cfg->ReadBool("IsMaximized", false);
    m_x = r.x;
    m_y = r.y;
    m_width = r.width;
    m_height = r.height;
    position = wxPoint(r.x, r.y);
    size = wxSize(r.width, r.height);
}

void WindowManagerHelper::Save()
{
    wxConfigBase* cfg = wxConfigBase::Get();
    {
        PathKeeper keep(cfg);
        cfg->SetPath("/Layout/" + m_name);
        cfg->Write("PosX", long(m_x));
        cfg->Write("PosY", long(m_y));
        cfg->Write("SizeW", long(m_width));
        cfg->Write("SizeH", long(m_height));
        cfg->Write("IsMaximized", m_maximized);
    }
    cfg->Flush();
}

// GTK reports passing sizes while the window manager changes a window's
// state (4 x 26 at position 0, 0 while it is being minimized): the layout is
// read once the events of the moment are handled, from the window as it
// then is, and only while it is on the screen.
void WindowManagerHelper::ScheduleRecord(bool sizeToo)
{
    m_recordSize = m_recordSize || sizeToo;
    if (m_recordPending)
        return;
    m_recordPending = true;
    CallAfter([this] {
        m_recordPending = false;
        const bool withSize = m_recordSize;
        m_recordSize = false;
        if (withSize)
            m_maximized = m_window->IsMaximized();
        if (m_window->IsMaximized() || m_window->IsIconized() || !platform::IsWindowViewable(m_window->GetHandle()))
            return;
        // From the server: the toolkit's cached position lags behind moves
        // the window manager made.
        wxPoint p = m_window->GetPosition();
        platform::FrameOrigin(m_window->GetHandle(), p.x, p.y);
        m_x = p.x;
        m_y = p.y;
        if (withSize) {
            const wxSize s = m_window->GetSize();
            m_width = s.x;
            m_height = s.y;
        }
    });
}

void WindowManagerHelper::OnSize(wxSizeEvent& event)
{
    ScheduleRecord(true);
    event.Skip();
}

void WindowManagerHelper::OnMove(wxMoveEvent& event)
{
    ScheduleRecord(false);
    event.Skip();
}

void WindowManagerHelper::PlaceOnFirstShow(const wxPoint& where)
{
    m_placePending = where != wxDefaultPosition;
    m_placeAt = where;
}

void WindowManagerHelper::OnShow(wxShowEvent& event)
{
    // The toolkit asks for the position it cached, which the configure
    // event of the realized but unplaced window has reset to 0, 0, and
    // openbox places a first window by its own rule anyway: the stored
    // position is reached by a move once the window is mapped.
    if (event.IsShown() && !m_watching) {
        // A move the program asks for sends its move event at once; the
        // window manager finishes it later, and only the configure
        // notification then tells where the frame went.
        m_watching = true;
        platform::WatchFrameConfigure(m_window->GetHandle(), [self = std::weak_ptr<WindowManagerHelper*>(m_self)] {
            if (const auto helper = self.lock())
                (*helper)->ScheduleRecord(false);
        });
    }
    if (event.IsShown() && m_placePending) {
        m_placePending = false;
        platform::MoveOnceMapped(m_window->GetHandle(), m_placeAt.x, m_placeAt.y);
    }
    event.Skip();
}
