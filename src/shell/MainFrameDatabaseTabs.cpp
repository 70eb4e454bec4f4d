/*
 * Carries out what the options dialog's database pages ask of the main window's tabs. Most calls
 * name a tab by its config group, which is looked up in the frame at that moment, so no tab
 * pointer is kept between calls and a group without a loaded tab leads to a default, a failure
 * result or no action. Work on history or snippets goes one step further, through HistoryOf or
 * SnippetsOf, to the tab's actions and often its provider. Counting is the one job that may leave
 * this thread: it goes to m_counter, unless only the open connection can read the data.
 */
#include "shell/MainFrameDatabaseTabs.h"

#include "core/history/MyDataProvider.h"
#include "core/history/WorkerConnection.h"
#include "core/snippets/SNDataProvider.h"
#include "platform/DesktopServices.h"
#include "shell/MainFrame.h"
#include "tabs/MyTabFrameBase.h"
#include "tools/CleanupWizard.h"
#include "tools/SetPasswordDlg.h"
#include "tabs/HistoryTabActions.h"
#include "tabs/SnippetTabActions.h"
#include "tabs/TabList.h"
#include "tabs/CleanupTarget.h"
#include "kit/MessageBox.h"
#include "kit/GuiHelpers.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/aui/auibook.h>


TabPathContext MainFrameDatabaseTabs::Folders() const
{
    return m_frame.TabFolders();
}

int MainFrameDatabaseTabs::ToolbarStyle() const
{
    return int(m_frame.Options().Live.ToolbarSettings2);
}

// A group without a loaded tab gives back the default-constructed state, so the caller should look
// at loaded before it relies on the other fields.
DatabaseTabState MainFrameDatabaseTabs::State(const wxString& group)
{
    DatabaseTabState state;
    MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group);
    if (!tab)
        return state;
    state.loaded = true;
    state.open = tab->IsDatabaseOpen();
    state.writable = tab->IsDatabaseWritable();
    state.path = tab->GetDatabasePath();
    return state;
}

// The result says whether the tab ended up as asked, not whether it is loaded. With load false and
// the tab gone, the lookup gives null, false == false holds and the call reports success; a tab
// that refused to close gives false.
bool MainFrameDatabaseTabs::LoadTab(const wxString& group, bool load)
{
    m_frame.LoadTab(group, load);
    return (m_frame.FindTabByConfigPath(group) != nullptr) == load;
}

void MainFrameDatabaseTabs::RetargetTabs(const std::vector<tabedit::Rename>& renames)
{
    // Found first, then changed: one tab's new group is another's old one.
    std::vector<std::pair<MyTabFrameBase*, wxString>> moves;
    // With the renames /A to /B and /B to /C, changing the first tab at once would leave two tabs
    // answering to /B, and the second lookup could pick the wrong one. Groups without a loaded tab
    // are skipped.
    for (const tabedit::Rename& r : renames)
        if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(r.from))
            moves.emplace_back(tab, r.to);
    for (auto& [tab, group] : moves)
        tab->SetConfigPath(group);
}

// The notebook's own answer for a window it doesn't hold is wxNOT_FOUND, which is also -1, so
// callers have one value to test for.
int MainFrameDatabaseTabs::TabIndex(const wxString& group)
{
    MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group);
    return tab ? m_frame.Notebook()->GetPageIndex(tab) : -1;
}

void MainFrameDatabaseTabs::MoveTabLeft(const wxString& group)
{
    if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group))
        m_frame.MoveTabLeft(tab);
}

void MainFrameDatabaseTabs::ApplyInterfaceFont()
{
    m_frame.ApplyInterfaceFont(false);
}

void MainFrameDatabaseTabs::SetTabTitle(const wxString& group, const wxString& title)
{
    if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group))
        tab->SetTabTitle(title);
}

void MainFrameDatabaseTabs::SetDatabasePath(const wxString& group, const wxString& path)
{
    if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group))
        tab->SetDatabasePath(path);
}

void MainFrameDatabaseTabs::ReloadTab(const wxString& group)
{
    if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group))
        tab->LoadDatabase(wxString());
}

void MainFrameDatabaseTabs::ShowSetPassword(wxWindow* parent, const wxString& group)
{
    if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group))
        ShowSetPasswordDialog(parent, tab);
}

// An empty folder is turned down before the desktop is asked. The link opener takes UTF-8, hence
// the conversion.
bool MainFrameDatabaseTabs::OpenFolder(const wxString& folder)
{
    return !folder.empty() && platform::DesktopLinks().OpenLink(folder.utf8_string());
}

// Counts the clips of a history file, or of the tab's open database when file is empty, and hands
// the result to done. There are three ways: a worker connection with the store's key for an
// encrypted database, the open connection itself where nothing else can read the data, and a
// separate read of the file for the rest. On failure done is still called, with the status Failed.
void MainFrameDatabaseTabs::CountHistory(const wxString& group, const wxString& file, int days,
                                         std::function<void(const HistoryFileInfo& info)> done)
{
    wxString path = file;
    if (path.empty()) {
        MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group);
        HistoryTabActions* history = HistoryOf(tab);
        MyDataProvider* provider = history ? history->GetProvider() : nullptr;
        // No history tab, no provider and a closed database all end here. The failure is posted,
        // not reported directly, so done doesn't run inside the caller's own call.
        if (!provider || !provider->IsOpen()) {
            HistoryFileInfo none;
            none.status = HistoryFileInfo::Failed;
            wxTheApp->CallAfter([done, none] { done(none); });
            return;
        }
        const wxString open = tab->GetDatabasePath();
        if (provider->IsEncrypted()) {
            // Only the store's key reads it: a worker connection with that key.
            if (history::ConnectionOpener opener = history::WorkerConnectionOpener(*provider, true)) {
                // The job can run after this method has returned, so it holds its own copies of
                // opener and days and touches neither the tab nor the provider. The cancel flag
                // goes to the opener, which lets the counter stop a read early.
                m_counter.Run(
                    [opener, days](const std::atomic<bool>& cancel) {
                        HistoryFileInfo info;
                        try {
                            std::unique_ptr<HistoryDatabaseConnection> conn = opener(&cancel);
                            const ClipCounts counts = CountClips(*conn, true);
                            info.clips = int(counts.clips);
                            info.starred = int(counts.starred);
                            // Zero or fewer days means no age limit, so the expired images aren't
                            // counted and their figure keeps its default.
                            if (days > 0)
                                info.expiredImages = CountExpiredImageClips(*conn, days, true);
                        } catch (const wxSQLite3::Exception&) {
                            // Starts from a fresh result, so that figures read before the error
                            // don't go out with it: if the clips were counted and the image count
                            // then threw, the clip figure is dropped too.
                            info = HistoryFileInfo();
                            info.status = HistoryFileInfo::Failed;
                        }
                        return info;
                    },
                    std::move(done));
                return;
            }
        }
        // Another connection to :memory: would open a new, empty database of its own. An encrypted
        // store gets here only when no opener could be had for it. Both are counted on this
        // thread, which blocks until the count is done.
        if (open == ":memory:" || provider->IsEncrypted()) {
            // Only this connection can read it: counted here, handed over later.
            HistoryFileInfo info;
            const ClipCounts counts = provider->GetClipCounts();
            info.clips = counts.clips;
            info.starred = counts.starred;
            if (days > 0) {
                const std::optional<int> expired = provider->CountExpiredImages(days);
                // An empty optional means the image count failed: the status becomes Failed and
                // expiredImages 0, while clips and starred keep the values just read. A count of 0
                // is a good result and gives Read.
                info.status = expired ? HistoryFileInfo::Read : HistoryFileInfo::Failed;
                info.expiredImages = expired.value_or(0);
            }
            wxTheApp->CallAfter([done, info] { done(info); });
            return;
        }
        path = open;
    }
    // A private read-only connection of its own; the result comes back
    // through the event loop.
    m_counter.Count(path, days, std::move(done));
}

bool MainFrameDatabaseTabs::EmptyHistory(const wxString& group)
{
    MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group);
    HistoryTabActions* history = HistoryOf(tab);
    MyDataProvider* provider = history ? history->GetProvider() : nullptr;
    if (!provider || !provider->IsOpen())
        return false;
    // The result is kept before the vacuum and the reload, which run whatever it says. The reload
    // comes last so that the tab shows what is in the database now.
    const bool emptied = provider->EmptyLog();
    provider->VacuumDB();
    tab->LoadDatabase(wxString());
    return emptied;
}

bool MainFrameDatabaseTabs::SaveHistoryToFile(const wxString& group, const wxString& path)
{
    HistoryTabActions* history = HistoryOf(m_frame.FindTabByConfigPath(group));
    MyDataProvider* provider = history ? history->GetProvider() : nullptr;
    return provider && provider->IsOpen() && provider->SaveDBToFile(path);
}

void MainFrameDatabaseTabs::SetStoredItemCount(const wxString& group, long count)
{
    if (HistoryTabActions* history = HistoryOf(m_frame.FindTabByConfigPath(group)))
        history->SetStoredItemsLimit(count);
}

void MainFrameDatabaseTabs::RunCleanupWizard()
{
    MyTabFrameBase* tab = m_frame.CatchTab();
    HistoryTabActions* history = HistoryOf(tab);
    // HistoryOf is given a tab that may be null, and its null answer is what keeps the calls on
    // tab behind it from running. A database in memory is left out.
    if (history && tab->IsDatabaseOpen() && tab->GetDatabasePath() != ":memory:")
        CleanupWizard::ShowFor(&m_frame, history->MakeCleanupTarget());
}

void MainFrameDatabaseTabs::SetReadOnly(const wxString& group, bool readOnly)
{
    if (MyTabFrameBase* tab = m_frame.FindTabByConfigPath(group))
        tab->SetReadOnly(readOnly);
}

void MainFrameDatabaseTabs::WatchFile(const wxString& group, bool on)
{
    if (SnippetTabActions* tab = SnippetsOf(m_frame.FindTabByConfigPath(group)))
        if (SNDataProvider* store = tab->GetProvider())
            store->WatchDatabaseFile(on);
}

void MainFrameDatabaseTabs::SetNotifyOnUpdate(const wxString& group, bool on)
{
    if (SnippetTabActions* tab = SnippetsOf(m_frame.FindTabByConfigPath(group)))
        tab->SetNotifyOnUpdate(on);
}

// False covers both a group without a snippet tab and a backup that wasn't made.
bool MainFrameDatabaseTabs::MakeBackupNow(const wxString& group)
{
    SnippetTabActions* tab = SnippetsOf(m_frame.FindTabByConfigPath(group));
    return tab && tab->MakeBackup(true);
}

void MainFrameDatabaseTabs::RestoreBackup(wxWindow*, const wxString& group)
{
    if (SnippetTabActions* tab = SnippetsOf(m_frame.FindTabByConfigPath(group)))
        tab->RestoreFromBackup();
}

int MainFrameDatabaseTabs::Ask(wxWindow* parent, const wxString& text, const wxString& caption, long style)
{
    return ShowMessageBox(text, caption, style, parent);
}

wxString MainFrameDatabaseTabs::ChooseFile(wxWindow* parent, const wxString& title, const wxString& start,
                                           const wxString& filter, bool save)
{
    // Splits the start path into the dialog's folder and its suggested name: /data/clips.db gives
    // /data and clips.db. A folder passed without a closing separator has its last part taken as
    // the file name.
    const wxFileName name(start);
    const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
    wxFileDialog dlg(parent, title, name.GetPath(), name.GetFullName(), filter, style, wxDefaultPosition,
                     wxDefaultSize, "filedlg");
    // A cancelled dialog gives an empty string, so callers must test for that before they use the
    // path.
    return dlg.ShowModal() == wxID_OK ? dlg.GetPath() : wxString();
}

wxString MainFrameDatabaseTabs::ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start)
{
    // The leading :: picks the free function; without it the method would call itself.
    return ::ChooseFolder(parent, title, start);
}
