#include "tabs/MyTabFrameBase.h"

#include "core/DataProviderBase.h"
#include "core/Version.h"
#include "platform/KeyboardLayouts.h"

#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/toplevel.h>

wxIMPLEMENT_DYNAMIC_CLASS(MyTabFrameBase, wxPanel);

#define TAB_BASE_ASSERT() wxFAIL_MSG("MyTabFrameBase !!!")

MyTabFrameBase::MyTabFrameBase()
{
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
    return nullptr;
}

void MyTabFrameBase::SetReadOnly(bool)
{
    wxLogError("MyTabFrameBase !!!");
}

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

bool MyTabFrameBase::IsDatabaseOpen()
{
    MyDataProviderBase* provider = GetDataProvider();
    return provider && provider->IsOpen();
}

bool MyTabFrameBase::IsDatabaseWritable()
{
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
    m_title = title;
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
    if (current && ftype == MFB_SN) {
        if (wxWindow* top = wxGetTopLevelParent(this))
            top->SetLabel(wxString::Format("%s: %s", AppDisplayName(), m_title));
    }
}

void MyTabFrameBase::TrackSearchKeyboardLayout(const wxString& text)
{
    m_searchLayout.Track(text, [] { return platform::kbd::CurrentLayout(); });
}
