#pragma once

// Sets, changes or removes the password of one tab's database. The current
// password is proven on a connection of its own; a history file then gets
// its new key on a worker thread while the dialog shows progress, and the
// tab reloads without a password, so an encrypted database shows its lock
// panel. A failed change reports itself and leaves the database as it was.

#include "core/tools/HistoryReKey.h"
#include "core/tools/PasswordRules.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>

class MyTabFrameBase;
class wxButton;
class wxCheckBox;
class wxFlexGridSizer;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class SetPasswordDlg : public wxDialog
{
public:
    enum
    {
        ID_CURRENT = 10001,
        ID_NEW = 10002,
        ID_REPEAT = 10003,
        ID_SHOW_PASSWORD = 10004,
        ID_OPEN_FOLDER = 10006,
        ID_WARNING = 10024,
        ID_FIELD_LABEL = 5105,
    };

    // The work that gives a history file its new key; tests put a failing
    // one in its place. It stops soon after `cancel` is set (the dialog is
    // going) and leaves the file as it was.
    using HistoryReKeyWork =
        std::function<ReKeyResult(const wxString& path, const wxString& oldKey, const wxString& newKey,
                                  ReKeyProgress* progress, const std::atomic<bool>& cancel)>;

    SetPasswordDlg();
    SetPasswordDlg(wxWindow* parent, wxWindowID id = 10000, const wxString& caption = wxString(),
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                   long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
    ~SetPasswordDlg() override;

    // The warning and the current-password field follow whether the tab's
    // database is encrypted.
    void SetTab(MyTabFrameBase* tab);
    void UpdateOkButton();

    wxTextCtrl* GetCurrentField() const { return m_current; }
    wxTextCtrl* GetNewField() const { return m_new; }
    wxTextCtrl* GetRepeatField() const { return m_repeat; }
    wxCheckBox* GetShowPasswordBox() const { return m_showBox; }
    wxStaticText* GetWarning() const { return m_warning; }
    wxGauge* GetProgressGauge() const { return m_gauge; }
    const ReKeyFlow& GetFlow() const { return m_flow; }

    void SetShowError(std::function<void(const wxString& message)> value) { ShowError = std::move(value); }
    void SetReKeyWork(HistoryReKeyWork value) { ReKeyWork = std::move(value); }

private:
    HistoryReKeyWork ReKeyWork;

    std::function<void(const wxString& message)> ShowError;
    struct Job;

    void CreateControls();
    wxTextCtrl* MakeField(wxWindowID id, const wxString& text, bool masked);
    void OnPasswordTextChanged(wxCommandEvent& event);
    void OnShowPassword(wxCommandEvent& event);
    void OnOpenFolder(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPoll(wxTimerEvent& event);
    // Held: another program holds the file, so the password cannot be
    // tried; the window does not wait for it.
    enum class Proof { Right, Wrong, Held };
    Proof ProveCurrentPassword(const wxString& password);
    void StartHistoryReKey(const wxString& oldKey, const wxString& newKey);
    void FinishHistoryReKey();
    void ReKeySnippets(const wxString& newKey);
    void FinishSnippetReKey(bool ok);
    void SetWorking(bool working);
    void ClearFields();
    bool Encrypted() const;
    void ShowCurrentFieldState();

    MyTabFrameBase* m_tab = nullptr;
    wxStaticText* m_warning = nullptr;
    wxFlexGridSizer* m_grid = nullptr;
    wxWindow* m_fieldParent = nullptr; // the group's box, as for the labels
    bool m_encrypted = false;
    wxStaticText* m_currentLabel = nullptr;
    wxTextCtrl* m_current = nullptr;
    wxTextCtrl* m_new = nullptr;
    wxTextCtrl* m_repeat = nullptr;
    wxCheckBox* m_showBox = nullptr;
    wxGauge* m_gauge = nullptr;
    wxTimer m_poll;
    ReKeyFlow m_flow;
    std::shared_ptr<Job> m_job;

    wxDECLARE_DYNAMIC_CLASS(SetPasswordDlg);
    wxDECLARE_EVENT_TABLE();
};

// Shows the dialog modally for the tab, sized and styled as its opener in
// the options dialog will.
void ShowSetPasswordDialog(wxWindow* parent, MyTabFrameBase* tab);
