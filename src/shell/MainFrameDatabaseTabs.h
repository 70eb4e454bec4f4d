/*
 * Gives the options pages a way to read and change loaded tabs without knowing the main window's
 * classes: they hold the DatabaseTabsHost interface and name tabs by config group. Calls are
 * answered at once, except CountHistory, whose result arrives later through its callback. The
 * object keeps just the frame and a counter for those background reads, so tab state stays with
 * the tabs.
 */
#pragma once

// The main window's tabs as the options dialog's database pages see them.

#include "core/history/HistoryFileCounter.h"
#include "options/DatabaseTabsHost.h"

class MainFrame;

class MainFrameDatabaseTabs : public DatabaseTabsHost
{
public:
    // The frame is kept by reference and must outlive this object.
    explicit MainFrameDatabaseTabs(MainFrame& frame) : m_frame(frame) {}

    TabPathContext Folders() const override;
    int ToolbarStyle() const override;
    DatabaseTabState State(const wxString& group) override;
    bool LoadTab(const wxString& group, bool load) override;
    // Takes the whole set of renames in one call because they can overlap; handing them over one
    // by one would lose that protection.
    void RetargetTabs(const std::vector<tabedit::Rename>& renames) override;
    int TabIndex(const wxString& group) override;
    void MoveTabLeft(const wxString& group) override;
    void ApplyInterfaceFont() override;
    void SetTabTitle(const wxString& group, const wxString& title) override;
    void SetDatabasePath(const wxString& group, const wxString& path) override;
    void ReloadTab(const wxString& group) override;
    void ShowSetPassword(wxWindow* parent, const wxString& group) override;
    bool OpenFolder(const wxString& folder) override;
    // An empty file means the database the group's tab has open. The callback must still be valid
    // after the call has returned.
    void CountHistory(const wxString& group, const wxString& file, int days,
                      std::function<void(const HistoryFileInfo& info)> done) override;
    bool EmptyHistory(const wxString& group) override;
    bool SaveHistoryToFile(const wxString& group, const wxString& path) override;
    void SetStoredItemCount(const wxString& group, long count) override;
    void RunCleanupWizard() override;
    void SetReadOnly(const wxString& group, bool readOnly) override;
    void WatchFile(const wxString& group, bool on) override;
    void SetNotifyOnUpdate(const wxString& group, bool on) override;
    bool MakeBackupNow(const wxString& group) override;
    void RestoreBackup(wxWindow* parent, const wxString& group) override;
    int Ask(wxWindow* parent, const wxString& text, const wxString& caption, long style) override;
    wxString ChooseFile(wxWindow* parent, const wxString& title, const wxString& start, const wxString& filter,
                        bool save) override;
    wxString ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start) override;

private:
    MainFrame& m_frame;
    // Its reads end (cancelled) before the main window they report to.
    HistoryFileCounter m_counter;
};
