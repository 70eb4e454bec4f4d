#pragma once

// The modal "Manage labels" dialog of a history database: add, rename,
// delete, delete all, move and sort the labels. Renames and deletions
// change the starred clips at once; the order and new labels are stored
// when the dialog closes.

#include "core/history/LabelList.h"

#include <wx/dialog.h>

#include <functional>

class MyDataProvider;
class wxListBox;

class ManageTagDlg : public wxDialog
{
public:
    enum
    {
        ID_DIALOG = 10059,
        ID_LIST = 10060,
        ID_ADD = 10061,
        ID_DELETE = 10062,
        ID_RENAME = 10063,
        ID_MOVE_UP = 10065,
        ID_MOVE_DOWN = 10066,
        ID_SORT_ASCENDING = 10001,
        ID_SORT_DESCENDING = 10000,
    };

    ManageTagDlg(wxWindow* parent, MyDataProvider* provider, wxWindowID id = ID_DIALOG,
                 const wxString& caption = _("Manage labels"), const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize,
                 long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
    ~ManageTagDlg() override;

    // The questions the dialog asks; tests answer them. AskName gets the
    // initial text and answers false for Cancel; Confirm answers true for OK.
    void SetAskName(std::function<bool(const wxString& initial, wxString& answer)> value)
    {
        AskName = std::move(value);
    }
    void SetConfirm(std::function<bool(const wxString& question)> value) { Confirm = std::move(value); }
    void SetShowError(std::function<void(const wxString& message)> value) { ShowError = std::move(value); }

    const labels::EditableList& List() const { return m_list; }
    wxListBox* ListBox() const { return m_listBox; }

private:
    std::function<void(const wxString& message)> ShowError;
    std::function<bool(const wxString& question)> Confirm;
    std::function<bool(const wxString& initial, wxString& answer)> AskName;
    void CreateControls();
    void FillList();
    void ShowList();
    void KeepKeyboard(wxWindow* pressed);

    void OnAdd(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnDeleteAll(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnSort(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnUpdateNeedSelection(wxUpdateUIEvent& event);
    void OnUpdateNotEmpty(wxUpdateUIEvent& event);
    void OnUpdateMoveUp(wxUpdateUIEvent& event);
    void OnUpdateMoveDown(wxUpdateUIEvent& event);

    MyDataProvider* m_provider;
    labels::EditableList m_list;
    wxListBox* m_listBox = nullptr;

    wxDECLARE_EVENT_TABLE();
};
