#pragma once

// What the database pages of the options dialog ask of the main window's
// tabs, by configuration group ("/Tab/%i"). The main frame answers for the
// running program; tests answer with a recording fake. A group whose tab is
// not loaded (an inactive snippet tab) is answered with "not loaded" and
// the actions on it do nothing.

#include "core/history/MyDataProvider.h"
#include "core/shell/TabGroupEdit.h"
#include "core/shell/TabPaths.h"

#include <wx/string.h>

#include <functional>
#include <optional>
#include <vector>

class wxWindow;

struct DatabaseTabState
{
    bool loaded = false;
    bool open = false;     // the database is open (not locked)
    bool writable = false; // open and not read-only
    wxString path;         // the tab's database path (":memory:" in memory)
};

class DatabaseTabsHost
{
public:
    virtual ~DatabaseTabsHost() = default;

    virtual TabPathContext Folders() const = 0;
    // The toolbar style of the main window ("/Options/ToolbarSettings2").
    virtual int ToolbarStyle() const = 0;
    virtual DatabaseTabState State(const wxString& group) = 0;

    // Loads (true) or removes (false) the tab of a group. Returns whether
    // the tab is now as asked; the main window refuses to remove its only
    // active tab and says so itself.
    virtual bool LoadTab(const wxString& group, bool load) = 0;
    // Every loaded tab of a `from` group takes the `to` group, all at once.
    virtual void RetargetTabs(const std::vector<tabedit::Rename>& renames) = 0;
    // The notebook place of a loaded tab, -1 when it is not loaded.
    virtual int TabIndex(const wxString& group) = 0;
    // One place to the left; it becomes the current tab.
    virtual void MoveTabLeft(const wxString& group) = 0;
    virtual void ApplyInterfaceFont() = 0;

    virtual void SetTabTitle(const wxString& group, const wxString& title) = 0;
    virtual void SetDatabasePath(const wxString& group, const wxString& path) = 0;
    // Opens the database again without a password (an encrypted one locks).
    virtual void ReloadTab(const wxString& group) = 0;
    virtual void ShowSetPassword(wxWindow* parent, const wxString& group) = 0;
    // Hands a folder to the desktop's file manager; false when that failed.
    virtual bool OpenFolder(const wxString& folder) = 0;

    // History tabs.
    // Counts the clips (and with `days` > 0 the expired images) of the
    // database of `file`, or of the tab's open database when `file` is
    // empty, away from the GUI thread where the database allows; `done`
    // runs later on the GUI thread, never inside this call. An in-memory or
    // encrypted open database is counted through its own connection.
    virtual void CountHistory(const wxString& group, const wxString& file, int days,
                              std::function<void(const HistoryFileInfo& info)> done) = 0;
    virtual bool EmptyHistory(const wxString& group) = 0;
    // Copies the tab's database into `path`; the target is replaced only
    // once the copy is complete.
    virtual bool SaveHistoryToFile(const wxString& group, const wxString& path) = 0;
    virtual void SetStoredItemCount(const wxString& group, long count) = 0;
    virtual void RunCleanupWizard() = 0;

    // Snippet tabs.
    virtual void SetReadOnly(const wxString& group, bool readOnly) = 0;
    virtual void WatchFile(const wxString& group, bool on) = 0;
    virtual void SetNotifyOnUpdate(const wxString& group, bool on) = 0;
    virtual bool MakeBackupNow(const wxString& group) = 0;
    virtual void RestoreBackup(wxWindow* parent, const wxString& group) = 0;

    // The modal questions and file choosers of the pages, so tests answer
    // them. Ask returns wxYES, wxNO, wxOK or wxCANCEL as wxMessageBox does.
    virtual int Ask(wxWindow* parent, const wxString& text, const wxString& caption, long style) = 0;
    // An empty result: cancelled. `save` asks for a file to write and
    // confirms replacing an existing one.
    virtual wxString ChooseFile(wxWindow* parent, const wxString& title, const wxString& start,
                                const wxString& filter, bool save) = 0;
    virtual wxString ChooseFolder(wxWindow* parent, const wxString& title, const wxString& start) = 0;
};
