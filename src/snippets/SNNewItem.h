#pragma once

// The small dialog in which the user picks the type and title of a new
// snippet item and whether it goes into the focused folder. It stores
// nothing; the tab's Add command builds the item from the answers.

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
class wxButton;

class SNNewItem : public wxDialog
{
public:
    enum
    {
        ID_DIALOG = 10000,
        ID_TITLE = 10001,
        ID_FOLDER = 10002,
        ID_CHILD = 10004,
        ID_CLIP = 10005,
        ID_TEXT = 10006,
    };
    static constexpr size_t kTitleFromClipboard = 50;

    SNNewItem();
    SNNewItem(wxWindow* parent, wxWindowID id = ID_DIALOG, const wxString& caption = wxString(),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxTAB_TRAVERSAL);

    // 0 folder, 1 rich text, 2 text, 4 clip.
    int GetType() const;
    // The snippet's title as typed (not the caption).
    wxString GetTitle() const override;

    wxTextCtrl* GetTitleField() const { return m_title; }
    wxCheckBox* GetChildBox() const { return m_child; }
    wxRadioButton* GetTypeButton(int type) const;
    wxButton* GetConfirmButton() const { return m_confirm; }

private:
    void CreateControls();
    void OnTitleChanged(wxCommandEvent& event);

    wxTextCtrl* m_title = nullptr;
    wxRadioButton* m_folder = nullptr;
    wxRadioButton* m_text = nullptr;
    wxRadioButton* m_rtf = nullptr;
    wxRadioButton* m_clip = nullptr;
    wxCheckBox* m_child = nullptr;
    wxButton* m_confirm = nullptr;
    // GTK delivers another program's clipboard text after the paste call
    // returns: the first change of the field is that text, and is cut then.
    bool m_awaitingPaste = false;

    wxDECLARE_DYNAMIC_CLASS(SNNewItem);
};
