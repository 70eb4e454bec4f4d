#include "options/COptionsDlg.h"

#include "core/options/OptionKeys.h"
#include "core/kit/SettingsLayout.h"
#include "core/options/OptionPageOrder.h"
#include "core/shell/TabConfig.h"
#include "core/shell/TabKeys.h"
#include "core/options/OptionRules.h"
#include "core/shell/ConfigEntries.h"
#include "core/program/ConfigFile.h"
#include "core/options/LiveOptions.h"
#include "core/theme/UiTheme.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/SettingsLayoutEvent.h"
#include "kit/UiThemeSetup.h"
#include "options/COPDatabaseBase.h"
#include "options/DatabaseTabsHost.h"
#include "options/OptionsHost.h"
#include "options/OptionsTree.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <set>
#include <cmath>

namespace {

// While it lives, the log's errors and warnings (the toolkit explains a
// failed write of the settings in lines of its own, with temporary paths and
// "error 0") are passed on as details, which the notice bar does not show:
// the user is told in one sentence instead.
class LogAsDetails : public wxLog
{
public:
    LogAsDetails() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogAsDetails() override
    {
        wxLog::SetActiveTarget(m_previous);
        for (const wxString& line : m_lines)
            wxLogInfo("%s", line);
    }
    LogAsDetails(const LogAsDetails&) = delete;
    LogAsDetails& operator=(const LogAsDetails&) = delete;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level <= wxLOG_Warning)
            m_lines.push_back(msg);
        else if (m_previous)
            m_previous->LogRecord(level, msg, info);
    }

private:
    wxLog* m_previous;
    std::vector<wxString> m_lines;
};

// The page area every page needed when a dialog last built them all, so
// the next one opens at that size instead of growing once its pages are
// built. Only valid for the same interface font.
struct RememberedPageArea
{
    wxString font;
    wxSize size;
};
RememberedPageArea g_rememberedArea;

} // namespace

COptionsDlg::COptionsDlg(wxWindow* parent, OptionsHost& host) : m_host(host)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, ID_DIALOG, _("Options"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxTAB_TRAVERSAL, "dialog");
    SetDoubleBuffered(true);
    m_scale = GetInterfaceFontScale();
    // Nothing is drawn or laid out row by row while the page is built.
    Freeze();
    CreateLayout();
    Thaw();

    PlaceCentred();

    if (wxWindow* page = CurrentPage())
        SendLayoutChanged(page);
    m_tree->SetFocus();

    m_records.Capture(this, m_scale);
    // The other pages wait until the user sees the dialog.
    m_tree->Bind(wxEVT_PAINT, &COptionsDlg::OnFirstPaint, this);
    Bind(wxEVT_IDLE, &COptionsDlg::OnIdle, this);
}

COptionsDlg::~COptionsDlg()
{
    for (Slot& s : m_slots)
        if (s.page)
            s.page->RevertPreview();
    wxConfigBase& config = m_host.Config();
    const wxTreeItemId selected = m_tree ? m_tree->GetSelection() : wxTreeItemId();
    if (selected.IsOk())
        options::WriteIfDifferent(config, "/Options/OptionsPage", m_tree->GetItemText(selected));
    config.Flush();
    const wxString file = m_host.ConfigFilePath();
    if (!file.empty())
        CopyBakFile(file, true);
    m_records.Clear();
}

std::map<std::string, OptionPageMaker>& OptionPageMakers()
{
    static std::map<std::string, OptionPageMaker> makers = DefaultOptionPageMakers();
    return makers;
}

void COptionsDlg::CreateLayout()
{
    const UiTheme& theme = GetUiTheme();
    SetBackgroundColour(ToWx(theme.WindowBackground));
    SetFont(GetInterfaceFont());

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    top->Add(body, 1, wxEXPAND | wxALL, FromDIP(10));
    m_tree = new OptionsTree(this, ID_TREE, m_host.Live());
    body->Add(m_tree, 0, wxEXPAND | wxRIGHT, FromDIP(16));
    auto* right = new wxBoxSizer(wxVERTICAL);
    body->Add(right, 1, wxEXPAND);

    m_titlePanel = new wxPanel(this, ID_TITLE_PANEL, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel");
    m_titlePanel->SetBackgroundColour(ToWx(theme.WindowBackground));
    right->Add(m_titlePanel, 0, wxEXPAND | wxBOTTOM, FromDIP(8));
    m_pageSizer = new wxBoxSizer(wxVERTICAL);
    // The page area keeps its room while no page is shown: a page is
    // built, and the dialog grown to it, between hiding one page and
    // showing the next.
    right->Add(m_pageSizer, 1, wxEXPAND | wxRESERVE_SPACE_EVEN_IF_HIDDEN);

    auto* titleSizer = new wxBoxSizer(wxVERTICAL);
    m_titlePanel->SetSizer(titleSizer);
    m_title = new wxStaticText(m_titlePanel, ID_TITLE, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END | wxALIGN_CENTRE_HORIZONTAL, "staticText");
    m_title->SetForegroundColour(ToWx(theme.Text));
    wxFont titleFont = GetInterfaceFont();
    titleFont.SetFractionalPointSize(titleFont.GetFractionalPointSize() * 2);
    m_title->SetFont(titleFont);
    // A small least width: a long page title (a tab's own name) is cut
    // with "…" rather than widening the dialog to it.
    m_title->SetMinSize(wxSize(FromDIP(80), m_title->GetCharHeight() + 4));
    titleSizer->Add(m_title, 0, wxEXPAND | wxALL, FromDIP(10));

    wxStdDialogButtonSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
    top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(top);

    Bind(wxEVT_BUTTON, &COptionsDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &COptionsDlg::OnCancel, this, wxID_CANCEL);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGING, &COptionsDlg::OnSelChanging, this);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &COptionsDlg::OnSelChanged, this);

    CreatePagesAndFillTree();
}

void COptionsDlg::AddPageToSizer(wxWindow* page, wxSize& maxSize)
{
    m_pageSizer->Add(page, 1, wxEXPAND | wxALL, 5);
    wxSize need;
    if (auto* scrolled = wxDynamicCast(page, wxScrolledWindow); scrolled && scrolled->GetSizer()) {
        const wxSize min = scrolled->GetSizer()->GetMinSize();
        need.x = min.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, page);
        need.y = std::min(min.y, FromDIPScaled(page, 520));
        page->SetMinSize(wxSize(1, 1));
    } else {
        page->Fit();
        need = page->GetSize();
    }
    maxSize.x = std::max(maxSize.x, need.x);
    maxSize.y = std::max(maxSize.y, need.y);
    m_needs.push_back({page, need, m_scale});
    m_pageSizer->Hide(page);
}

OptionPageProtocol* COptionsDlg::Build(Slot& slot)
{
    if (slot.page || !slot.make)
        return slot.page;
    const auto make = std::move(slot.make);
    slot.make = nullptr;
    slot.page = make();
    if (slot.page) {
        wxSize unused;
        AddPageToSizer(slot.page->Window(), unused);
    }
    GrowToPages();
    if (AllPagesBuilt())
        g_rememberedArea = {GetInterfaceFont().GetNativeFontInfoDesc(), PageAreaMin(m_scale)};
    return slot.page;
}

wxSize COptionsDlg::PageAreaMin(double scale) const
{
    // Each need is scaled from the scale it was measured at, as the scale
    // records do, so a round trip of scales comes back to the same size.
    wxSize min(FromDIP(20), FromDIP(20));
    if (!AllPagesBuilt() && scale == m_scale && g_rememberedArea.font == GetInterfaceFont().GetNativeFontInfoDesc())
        min = g_rememberedArea.size;
    for (const PageNeed& n : m_needs) {
        if (!n.page)
            continue;
        const double r = scale / n.scale;
        min.x = std::max(min.x, options::ScaleLength(n.size.x + FromDIP(20), r));
        min.y = std::max(min.y, options::ScaleLength(n.size.y + FromDIP(20), r));
    }
    return min;
}

void COptionsDlg::GrowToPages()
{
    const wxSize area = PageAreaMin(m_scale);
    if (area == m_pageSizer->GetMinSize())
        return;
    m_pageSizer->SetMinSize(area);
    GrowToContents();
}

void COptionsDlg::PlaceCentred()
{
    const wxRect area = RoomOf(GetParent() ? GetParent() : this);
    const wxSize min = LimitSizeToArea(ClientToWindowSize(GetSizer()->GetMinSize()), area);
    SetMinSize(min);
    SetSize(min);
    Centre(wxBOTH);
    Move(KeepInsideArea(GetPosition(), GetSize(), area));
    Layout();
    m_baseSize = m_setSize = GetSize();
    m_basePos = m_setPos = GetPosition();
    m_baseScale = m_scale;
}

void COptionsDlg::GrowToContents()
{
    if (!IsShown()) {
        PlaceCentred();
        return;
    }
    // A page built after the dialog appeared may need more room, and the
    // window manager's frame, which the size includes, is only known once
    // the dialog is on the screen: grow about the current centre, never
    // shrink what the user sees.
    const wxRect work = RoomOf(this);
    const wxSize min = LimitSizeToArea(ClientToWindowSize(GetSizer()->GetMinSize()), work);
    SetMinSize(min);
    const wxRect now = GetRect();
    const wxSize size(std::max(now.width, min.x), std::max(now.height, min.y));
    if (size != now.GetSize()) {
        const wxPoint at(now.x - (size.x - now.width) / 2, now.y - (size.y - now.height) / 2);
        SetSize(wxRect(KeepInsideArea(at, size, work), size));
        m_baseSize = m_setSize = GetSize();
        m_basePos = m_setPos = GetPosition();
        m_baseScale = m_scale;
    }
    Layout();
}

void COptionsDlg::OnFirstPaint(wxPaintEvent& event)
{
    event.Skip();
    if (m_painted)
        return;
    m_painted = true;
    CallAfter([this] { GrowToContents(); });
    if (AllPagesBuilt())
        return;
    m_buildWhenIdle = true;
    wxWakeUpIdle();
}

void COptionsDlg::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_buildWhenIdle)
        return;
    // One page a turn, so input waiting in between is handled first.
    for (Slot& s : m_slots) {
        if (!s.make)
            continue;
        Build(s);
        event.RequestMore(!AllPagesBuilt());
        return;
    }
    m_buildWhenIdle = false;
}

bool COptionsDlg::IsPageBuilt(const std::string& id) const
{
    for (const Slot& s : m_slots)
        if (s.id == id)
            return s.page != nullptr;
    return false;
}

bool COptionsDlg::AllPagesBuilt() const
{
    return std::none_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return bool(s.make); });
}

void COptionsDlg::CreatePagesAndFillTree()
{
    const wxTreeItemId root = m_tree->AddRoot("Root");
    std::map<std::string, wxTreeItemId> items;
    const auto& makers = OptionPageMakers();
    const auto hasMaker = [&makers](const char* id) {
        const auto it = makers.find(id);
        return it != makers.end() && it->second;
    };
    // A parent page not made yet still holds its children, as a folder.
    std::set<std::string> parents;
    for (const options::PageOrder& row : options::PageTable())
        if (row.parent && hasMaker(row.id))
            parents.insert(row.parent);
    for (const options::PageOrder& row : options::PageTable()) {
        std::function<OptionPageProtocol*()> make;
        if (hasMaker(row.id)) {
            const OptionPageMaker maker = makers.at(row.id);
            const int windowId = row.windowId;
            make = [this, maker, windowId] { return maker(this, windowId, m_host); };
        } else if (parents.count(row.id)) {
            make = [this]() -> OptionPageProtocol* { return new COPDummyFolder(this, 1000); };
        } else {
            continue;
        }
        wxTreeItemId parent = root;
        if (row.parent) {
            const auto p = items.find(row.parent);
            if (p == items.end())
                continue;
            parent = p->second;
        }
        const wxTreeItemId item = m_tree->AppendItem(parent, wxGetTranslation(row.text), row.image, row.image);
        items[row.id] = item;
        m_slots.push_back({row.id, nullptr, item, std::move(make)});
        if (row.expandParent && parent != root)
            m_tree->Expand(parent);
        if (std::string(row.id) == "Database" && m_host.DatabaseTabs()) {
            m_databaseItem = item;
            for (const TabGroup& g : ReadTabGroups(m_host.Config()))
                AddDatabaseTab(g.group);
            for (COPDatabaseBase* p : DatabasePages())
                p->UpdateMoveTools();
            m_tree->Expand(item);
        }
    }

    // Wide enough for every page name, at most 30 % of the room.
    int width = FromDIPScaled(m_tree, 200);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = m_tree->GetFirstChild(root, cookie); c.IsOk(); c = m_tree->GetNextChild(root, cookie))
        width = std::max(width, m_tree->TextWidth(m_tree->GetItemText(c)) + FromDIPScaled(m_tree, 64));
    for (const char* child : {wxTRANSLATE("Mouse"), wxTRANSLATE("Clip preview"), wxTRANSLATE("Problem applications"),
                              wxTRANSLATE("Problem formats"), wxTRANSLATE("Hotkeys")})
        width = std::max(width, m_tree->TextWidth(wxGetTranslation(child)) + FromDIPScaled(m_tree, 88));
    // The pages' fields want the rest of a narrow screen's room more.
    width = std::min(width, RoomOf(GetParent() ? GetParent() : this).width * 3 / 10);
    m_tree->SetMinSize(wxSize(width, 1));

    SelectStartPage();
    GrowToPages();
}

void COptionsDlg::SelectStartPage()
{
    const wxString stored = m_host.Config().Read("/Options/OptionsPage", wxString());
    std::vector<std::string> texts;
    std::vector<wxTreeItemId> ids;
    // Depth-first, as the items were appended.
    std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = m_tree->GetFirstChild(parent, cookie); c.IsOk();
             c = m_tree->GetNextChild(parent, cookie)) {
            texts.emplace_back(m_tree->GetItemText(c).utf8_str().data());
            ids.push_back(c);
            walk(c);
        }
    };
    walk(m_tree->GetRootItem());
    if (ids.empty())
        return;
    const size_t index = options::StartPageIndex(texts, std::string(stored.utf8_str().data()));
    const wxTreeItemId item = ids[index];
    // A folded parent would hide the page remembered under it.
    for (wxTreeItemId p = m_tree->GetItemParent(item); p.IsOk() && p != m_tree->GetRootItem();
         p = m_tree->GetItemParent(p))
        m_tree->Expand(p);
    m_tree->SelectItem(item);
    if (!m_shown)
        ShowPageOf(item); // the list may not report a selection it already had
}

COptionsDlg::Slot* COptionsDlg::SlotOf(const wxTreeItemId& item)
{
    for (Slot& s : m_slots)
        if (s.item == item)
            return &s;
    return nullptr;
}

void COptionsDlg::SendLayoutChanged(wxWindow* page)
{
    if (wxDynamicCast(page, wxScrolledWindow)) {
        wxCommandEvent ev(EVT_SETTINGS_LAYOUT_CHANGED, page->GetId());
        ev.SetInt(1);
        ev.SetEventObject(page);
        page->GetEventHandler()->ProcessEvent(ev);
    } else {
        page->Layout();
    }
}

void COptionsDlg::OnSelChanging(wxTreeEvent& event)
{
    if (m_shown) {
        m_pageSizer->Hide(m_shown, false);
        m_shown = nullptr;
        m_pageSizer->Layout();
    }
    event.Skip();
}

void COptionsDlg::ShowPageOf(const wxTreeItemId& item)
{
    Slot* slot = SlotOf(item);
    if (!slot)
        return;
    OptionPageProtocol* page = Build(*slot);
    if (m_shown && (!page || m_shown != page->Window()))
        m_pageSizer->Hide(m_shown, false);
    m_shown = page ? page->Window() : nullptr;
    if (page) {
        m_pageSizer->Show(m_shown, true, false);
        m_pageSizer->Layout();
        page->OnShown();
        SendLayoutChanged(m_shown);
    } else {
        m_pageSizer->Layout();
    }
    m_title->SetLabel(m_tree->GetItemText(item));
    m_titlePanel->Layout();
}

void COptionsDlg::OnSelChanged(wxTreeEvent& event)
{
    const wxTreeItemId item = m_tree->GetSelection();
    if (item.IsOk())
        ShowPageOf(item);
    event.Skip();
}

OptionPageProtocol* COptionsDlg::Page(const std::string& id)
{
    for (Slot& s : m_slots)
        if (s.id == id)
            return Build(s);
    return nullptr;
}

bool COptionsDlg::SelectPage(const std::string& id)
{
    for (Slot& s : m_slots) {
        if (s.id != id)
            continue;
        for (wxTreeItemId p = m_tree->GetItemParent(s.item); p.IsOk() && p != m_tree->GetRootItem();
             p = m_tree->GetItemParent(p))
            m_tree->Expand(p);
        m_tree->SelectItem(s.item);
        if (!s.page || m_shown != s.page->Window())
            ShowPageOf(s.item);
        return true;
    }
    return false;
}

wxWindow* COptionsDlg::CurrentPage() const
{
    return m_shown;
}

bool COptionsDlg::RunOk()
{
    for (COPDatabaseBase* page : DatabasePages())
        if (!page->CheckBeforeSave())
            return false;
    // What pages write before a refusal or a failed write must not stay in
    // force nor reach the file later: the dialog stays open, and Cancel
    // must leave the settings as they were.
    wxConfigBase& config = m_host.Config();
    const ConfigEntries before = ReadConfigEntries(config);
    const auto undo = [&] {
        RestoreConfigEntries(config, before);
        m_host.Live().Load(config);
        for (Slot& s : m_slots)
            if (s.page)
                s.page->UndoSave();
        return false;
    };
    // A page never built has nothing changed: it is neither asked nor saved.
    for (const std::string& id : options::VetoOrder()) {
        for (Slot& s : m_slots)
            if (s.id == id && s.page && !s.page->Veto())
                return undo();
    }
    for (const std::string& id : options::SaveOrder()) {
        for (Slot& s : m_slots)
            if (s.id == id && s.page)
                s.page->Save();
    }
    for (COPDatabaseBase* page : DatabasePages())
        page->Save();
    // What the pages wrote reaches the file now; a file that cannot be
    // written keeps the dialog open, with the user's choices in it.
    bool flushed = false;
    {
        LogAsDetails details;
        flushed = config.Flush();
    }
    if (!flushed) {
        m_host.ShowError(this,
                         _("The settings could not be saved to their file. Check that the disk is not full and "
                           "that the settings folder can be written, then press OK again."),
                         _("Options"));
        return undo();
    }
    for (Slot& s : m_slots)
        if (s.page)
            s.page->Saved();
    return true;
}

void COptionsDlg::OnOK(wxCommandEvent& event)
{
    if (RunOk())
        event.Skip();
}

void COptionsDlg::OnCancel(wxCommandEvent& event)
{
    for (Slot& s : m_slots)
        if (s.page)
            s.page->RevertPreview();
    event.Skip();
}

void COptionsDlg::FitToWorkArea(const wxSize& wanted, const wxPoint& at)
{
    const wxRect area = RoomOf(this);
    const wxSize min = LimitSizeToArea(ClientToWindowSize(GetSizer()->GetMinSize()), area);
    SetMinSize(min);
    const wxSize size = LimitSizeToArea(wxSize(std::max(min.x, wanted.x), std::max(min.y, wanted.y)), area);
    SetSize(wxRect(KeepInsideArea(at, size, area), size));
    Layout();
}

void COptionsDlg::ApplyToolbarStyle()
{
    for (COPDatabaseBase* page : DatabasePages())
        page->RebuildToolBar();
}

void COptionsDlg::ApplyScale()
{
    const double now = GetInterfaceFontScale();
    const double old = m_scale;
    if (now == old)
        return;
    // Where the user sees it now, before anything changes.
    const wxRect shown = GetRect();
    Freeze();
    m_records.Capture(this, old);
    m_records.Apply(now);
    for (Slot& s : m_slots)
        if (s.page)
            s.page->ScaleChanged();
    // Pages built since the capture count too.
    m_pageSizer->SetMinSize(PageAreaMin(now));
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.3);
    m_tree->SetFont(font);
    m_tree->ApplyTheme();
    for (wxWindow* w : m_records.WindowsChildrenFirst()) {
        w->Layout();
        if (auto* scrolled = wxDynamicCast(w, wxScrolledWindow)) {
            scrolled->SetScrollRate(scrolled->FromDIP(20), scrolled->FromDIP(20));
            SendLayoutChanged(scrolled);
        }
    }
    // From the size and place last set at a known scale, so a round trip of
    // scales comes back to the same size and place, even when the larger
    // scale had to move the dialog into the work area; a size or place the
    // user chose since is the new base.
    const wxSize cur = shown.GetSize();
    if (cur != m_setSize) {
        m_baseSize = cur;
        m_baseScale = old;
    }
    if (shown.GetPosition() != m_setPos)
        m_basePos = shown.GetPosition();
    const double f = now / m_baseScale;
    FitToWorkArea(wxSize(int(std::lround(m_baseSize.x * f)), int(std::lround(m_baseSize.y * f))), m_basePos);
    m_setSize = GetSize();
    m_setPos = GetPosition();
    m_scale = now;
    Thaw();
    Refresh(true);
}

// ---- Database tab pages ---------------------------------------------------

wxTreeItemId COptionsDlg::AddDatabaseTab(const wxString& group)
{
    DatabaseTabsHost* tabs = m_host.DatabaseTabs();
    if (!tabs || !m_databaseItem.IsOk())
        return wxTreeItemId();
    const wxConfigBase& config = m_host.Config();
    const long type = tabkeys::ReadLong(config, group, "type", kTabHistory);
    if (type != kTabHistory && type != kTabSnippets)
        return wxTreeItemId();
    const wxString title = ScopedTitle(int(type), tabkeys::ReadString(config, group, "TabName", wxString()));
    COPDatabaseBase* page = MakeDatabasePage(this, group, type, m_host, *tabs);
    wxSize need(0, 0);
    AddPageToSizer(page, need);
    const int image = type == kTabHistory ? 11 : 3;
    const wxTreeItemId item = m_tree->AppendItem(m_databaseItem, title, image, image);
    page->SetTreeItem(item);
    m_slots.push_back({"DatabaseTab", page, item, {}});
    return item;
}

std::vector<COPDatabaseBase*> COptionsDlg::DatabasePages() const
{
    std::vector<COPDatabaseBase*> pages;
    if (!m_databaseItem.IsOk())
        return pages;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = m_tree->GetFirstChild(m_databaseItem, cookie); c.IsOk();
         c = m_tree->GetNextChild(m_databaseItem, cookie))
        if (COPDatabaseBase* page = DatabasePageOf(c))
            pages.push_back(page);
    return pages;
}

COPDatabaseBase* COptionsDlg::DatabasePageOf(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return nullptr;
    for (const Slot& s : m_slots)
        if (s.item == item)
            return dynamic_cast<COPDatabaseBase*>(s.page);
    return nullptr;
}

void COptionsDlg::SwapDatabasePages(COPDatabaseBase* a, COPDatabaseBase* b)
{
    Slot* sa = nullptr;
    Slot* sb = nullptr;
    for (Slot& s : m_slots) {
        if (s.page == a)
            sa = &s;
        else if (s.page == b)
            sb = &s;
    }
    wxCHECK_RET(sa && sb, "pages not in the dialog");
    const wxTreeItemId ia = sa->item, ib = sb->item;
    const wxString ta = m_tree->GetItemText(ia), tb = m_tree->GetItemText(ib);
    const int ma = m_tree->GetItemImage(ia), mb = m_tree->GetItemImage(ib);
    m_tree->SetItemText(ia, tb);
    m_tree->SetItemText(ib, ta);
    m_tree->SetItemImage(ia, mb);
    m_tree->SetItemImage(ia, mb, wxTreeItemIcon_Selected);
    m_tree->SetItemImage(ib, ma);
    m_tree->SetItemImage(ib, ma, wxTreeItemIcon_Selected);
    std::swap(sa->page, sb->page);
    a->SetTreeItem(ib);
    b->SetTreeItem(ia);
    const wxTreeItemId selected = m_tree->GetSelection();
    if (selected == ia || selected == ib)
        m_title->SetLabel(m_tree->GetItemText(selected));
}

void COptionsDlg::RemoveDatabasePage(COPDatabaseBase* page)
{
    const auto it = std::find_if(m_slots.begin(), m_slots.end(), [page](const Slot& s) { return s.page == page; });
    wxCHECK_RET(it != m_slots.end(), "page not in the dialog");
    const wxTreeItemId item = it->item;
    if (m_shown == page) {
        m_pageSizer->Hide(page, false);
        m_shown = nullptr;
    }
    m_pageSizer->Detach(page);
    m_pageSizer->Layout();
    m_slots.erase(it);
    page->SetTreeItem(wxTreeItemId());
    page->Hide();
    if (m_tree->GetSelection() == item) {
        wxTreeItemId next = m_tree->GetNextSibling(item);
        if (!next.IsOk())
            next = m_tree->GetPrevSibling(item);
        if (!next.IsOk())
            next = m_databaseItem;
        m_tree->Delete(item);
        m_tree->SelectItem(next);
        if (!m_shown)
            ShowPageOf(next);
    } else {
        m_tree->Delete(item);
    }
    for (COPDatabaseBase* p : DatabasePages())
        p->UpdateMoveTools();
    // The page's own toolbar command is still being handled.
    CallAfter([page] { page->Destroy(); });
}

void COptionsDlg::RetitleDatabasePage(COPDatabaseBase* page, const wxString& title)
{
    const wxTreeItemId item = page->TreeItem();
    if (!item.IsOk())
        return;
    m_tree->SetItemText(item, title);
    if (m_tree->GetSelection() == item) {
        m_title->SetLabel(title);
        m_titlePanel->Layout();
    }
    Layout();
}
