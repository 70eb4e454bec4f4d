/*
 * Gives tab panels their common behaviour: fallbacks for the operations a panel overrides,
 * database state read through the virtual GetDataProvider, the page caption, the toolbar and the
 * list's look. The state queries take a null provider as closed and unencrypted, so they can be
 * asked before a store exists. The toolbar is a child of the top-level window, not of the panel,
 * so its lifetime is followed separately. Captions depend on ftype, which the derived panel has to
 * set before SetTabTitle is called.
 */
#include "tabs/MyTabFrameBase.h"

#include "core/history/DataProviderBase.h"
#include "core/util/Version.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentToolTip.h"
#include "kit/MenuIcons.h"
#include "kit/MyTreeBase.h"
#include "kit/ToolbarIcons.h"
#include "kit/UiThemeSetup.h"
#include "platform/KeyboardLayouts.h"

#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

wxIMPLEMENT_DYNAMIC_CLASS(MyTabFrameBase, wxPanel);

#define TAB_BASE_ASSERT() wxFAIL_MSG("MyTabFrameBase !!!")

MyTabFrameBase::MyTabFrameBase()
{
    // The default wxPanel constructor creates no native window, so an object made this way is not
    // usable as it stands.
    wxFAIL_MSG("???");
}

MyTabFrameBase::MyTabFrameBase(wxWindow* parent, const wxString& configGroup, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style)
    , ConfigPath(configGroup)
{
}

MyTabFrameBase::~MyTabFrameBase() = default;

void MyTabFrameBase::CreateToolBar() { TAB_BASE_ASSERT(); }
void MyTabFrameBase::UpdateMenuIcons() { TAB_BASE_ASSERT(); }
void MyTabFrameBase::ActivatePanel(bool) { TAB_BASE_ASSERT(); }
void MyTabFrameBase::ShowTooltipForCurrentItem() { TAB_BASE_ASSERT(); }
void MyTabFrameBase::ShowTooltipForItem(const wxTreeItemId&) { TAB_BASE_ASSERT(); }
void MyTabFrameBase::StartWork() { TAB_BASE_ASSERT(); }
void MyTabFrameBase::LoadDatabase(const wxString&) { TAB_BASE_ASSERT(); }
void MyTabFrameBase::SetFocusToTree() { TAB_BASE_ASSERT(); }
void MyTabFrameBase::ApplySearch() { TAB_BASE_ASSERT(); }
void MyTabFrameBase::ApplyInterfaceSettings(bool) { TAB_BASE_ASSERT(); }

MyTreeBase* MyTabFrameBase::GetTree()
{
    TAB_BASE_ASSERT();
    // A caller has to be ready for null here, since a failed assertion does not stop the program.
    return nullptr;
}

void MyTabFrameBase::SetReadOnly(bool)
{
    wxLogError("MyTabFrameBase !!!");
}

// The database queries below go through this call, so a panel that does not override it reads as
// closed and unencrypted, and logs an error at each query.
MyDataProviderBase* MyTabFrameBase::GetDataProvider()
{
    wxLogError("MyTabFrameBase !!!");
    return nullptr;
}

void MyTabFrameBase::LockDatabase()
{
    // Without its password an encrypted database does not open again, so
    // reloading with none leaves the lock pane up.
    if (IsDatabaseEncrypted() && IsDatabaseOpen())
        LoadDatabase(wxString());
}

// Goes straight to the provider instead of through LoadDatabase, so the tab keeps its path for
// ReopenAfterFailedNewPassword to open again.
void MyTabFrameBase::CloseForNewPassword()
{
    if (MyDataProviderBase* provider = GetDataProvider())
        provider->Close();
}

void MyTabFrameBase::ReopenAfterFailedNewPassword(const wxString& oldKey)
{
    if (MyDataProviderBase* provider = GetDataProvider())
        provider->Open(GetDatabasePath(), oldKey);
}

bool MyTabFrameBase::IsDatabaseOpen()
{
    MyDataProviderBase* provider = GetDataProvider();
    return provider && provider->IsOpen();
}

bool MyTabFrameBase::IsDatabaseWritable()
{
    // Tests the field, not the virtual IsReadOnly, so overriding that method alone does not change
    // the answer here. A read-only tab is answered without asking the provider.
    return !m_readOnly && IsDatabaseOpen();
}

bool MyTabFrameBase::IsDatabaseEncrypted()
{
    MyDataProviderBase* provider = GetDataProvider();
    return provider && provider->IsEncrypted();
}

bool MyTabFrameBase::IsReadOnly()
{
    return m_readOnly;
}

wxString MyTabFrameBase::GetDatabasePath()
{
    return m_databasePath;
}

void MyTabFrameBase::SetDatabasePath(const wxString& path)
{
    if (&path != &m_databasePath)
        m_databasePath = path;
}

void MyTabFrameBase::SetTabTitle(const wxString& title)
{
    // Stored before the page is looked up, so a panel that is not in a notebook yet still returns
    // this title from GetTabTitle.
    m_title = title;
    // Any kind but MFB_SN gets the history caption, including an ftype still at 0.
    if (m_title.empty())
        m_title = ftype == MFB_SN ? _("Snippets") : _("Clipboard history");

    bool current = false;
    if (auto* aui = dynamic_cast<wxAuiNotebook*>(GetParent())) {
        const int page = aui->GetPageIndex(this);
        if (page == wxNOT_FOUND)
            return;
        aui->SetPageText(size_t(page), m_title);
        current = aui->GetSelection() == page;
    } else if (auto* book = dynamic_cast<wxBookCtrlBase*>(GetParent())) {
        const int page = book->FindPage(this);
        if (page == wxNOT_FOUND)
            return;
        book->SetPageText(size_t(page), m_title);
        current = book->GetSelection() == page;
    } else {
        return;
    }
    // Only the current page may rename the window, or a background tab would overwrite the title
    // of the one in view. A current history tab leaves the window's title as it was.
    if (current && ftype == MFB_SN) {
        if (wxWindow* top = wxGetTopLevelParent(this))
            top->SetLabel(wxString::Format("%s: %s", AppDisplayName(), m_title));
    }
}

void MyTabFrameBase::TrackSearchKeyboardLayout(const wxString& text)
{
    // The layout query is passed as a callable, so the keyboard is asked only if the tracker calls
    // it.
    m_searchLayout.Track(text, [] { return platform::kbd::CurrentLayout(); });
}

int MyTabFrameBase::KeyModifiers(const wxKeyEvent& event)
{
    // The flags add up: Ctrl+Shift gives wxMOD_CONTROL | wxMOD_SHIFT, so a handler can match an
    // exact combination by equality.
    int mods = wxMOD_NONE;
    if (event.RawControlDown())
        mods |= wxMOD_CONTROL;
    if (event.ShiftDown())
        mods |= wxMOD_SHIFT;
    if (event.AltDown())
        mods |= wxMOD_ALT;
    if (event.MetaDown())
        mods |= wxMOD_META;
    return mods;
}

void MyTabFrameBase::DestroyToolBar()
{
    // The weak reference turns null when the main window has already destroyed its child, which
    // prevents a second Destroy. The plain ToolBar pointer does not clear itself and is reset by
    // hand.
    if (m_toolBarRef)
        m_toolBarRef->Destroy();
    ToolBar = nullptr;
}

void MyTabFrameBase::BuildToolBar(int style, const std::vector<std::vector<ToolButton>>& groups, int firstId,
                                  int lastId, std::function<void(wxUpdateUIEvent&)> onUpdate)
{
    // The old bar goes before the style is checked, so switching to style 0 removes it and a
    // rebuild never leaves two bars in the sizer.
    DestroyToolBar();
    if (style == 0 || !IsValidToolbarStyle(style))
        return;
    wxWindow* top = wxGetTopLevelParent(this);
    if (!top)
        return;
    auto* bar = new wxToolBar(top, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, "toolbar");
    EnableFluentToolBarToolTips(bar);
    const bool fluent = IsFluentToolbarStyle(style);
    const int size = ToolbarIconSize(style);
    if (fluent)
        StyleToolBar(bar, size);
    for (size_t g = 0; g < groups.size(); ++g) {
        // Separators go only between groups: three groups get two, and none leads or trails.
        if (g > 0)
            bar->AddSeparator();
        for (const ToolButton& b : groups[g]) {
            const wxBitmapBundle normal =
                fluent ? ToolbarIcons::Get(b.icon, size, false) : ToolbarIcons::GetMenuBitmap(b.icon, style, false);
            // Outside the fluent styles the disabled bitmap stays empty, which leaves the greyed
            // look to the toolkit.
            const wxBitmapBundle disabled = fluent ? ToolbarIcons::Get(b.icon, size, true) : wxBitmapBundle();
            bar->AddTool(b.id, wxString(), normal, disabled, wxITEM_NORMAL, b.help, wxString());
        }
    }
    // wxToolBar needs Realize after its tools are added, or they may not appear.
    bar->Realize();
    // Starts hidden, and a hidden window takes no room in the sizer, so building the bar of a
    // background tab does not shift the window's contents.
    bar->Hide();
    ToolBar = bar;
    m_toolBarRef = bar;
    if (wxSizer* sizer = top->GetSizer())
        sizer->Insert(0, bar, 0, wxEXPAND);
    // The tool events reach this tab whichever window the toolbar's parent is.
    bar->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) { GetEventHandler()->ProcessEvent(event); });
    // With ids 100 to 110, a request for 105 goes to onUpdate, while 111 is skipped on to other
    // handlers.
    bar->Bind(wxEVT_UPDATE_UI, [firstId, lastId, onUpdate = std::move(onUpdate)](wxUpdateUIEvent& event) {
        if (event.GetId() >= firstId && event.GetId() <= lastId)
            onUpdate(event);
        else
            event.Skip();
    });
}

void MyTabFrameBase::ApplyListStyle(MyTreeBase& tree, bool fontOnly)
{
    const UiTheme& theme = GetUiTheme();
    const wxFont font = GetInterfaceFont();
    SetFont(font);
    tree.SetFont(font);
    if (!fontOnly) {
        tree.SetBackgroundColour(ToWx(theme.ControlBackground));
        tree.SetForegroundColour(ToWx(theme.Text));
        tree.CreateImageList();
    }
    // Runs in both modes, after the font and any new image list are in place, because a font
    // change alone can alter the height a row needs.
    tree.UpdateRowHeight();
}
