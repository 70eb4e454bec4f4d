#pragma once

// The "Multiple Pasting" dialog: paste the selected clips as one plain-text
// clip or as the stored clips one by one, in which order, with which
// separator, and which kinds of clips. The choices are read from the
// configuration when it opens and written back when it goes, also after
// Cancel.

#include "core/history/MultiPasteSettings.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
class wxButton;

class MultiplePasting : public wxDialog
{
public:
    enum
    {
        ID_DIALOG = 10015,
        ID_REVERSE = 10000,
        ID_TEXTS = 10011,
        ID_IMAGES = 10012,
        ID_FILES = 10013,
        ID_PLAIN_TEXT = 10016,
        ID_ORIGINALS = 10017,
        ID_ENTER = 10018,
        ID_TWO_ENTERS = 10019,
        ID_TAB = 10020,
        ID_OTHER = 10021,
        ID_SEPARATOR = 10022,
    };

    MultiplePasting();
    MultiplePasting(wxWindow* parent, wxWindowID id = ID_DIALOG, const wxString& title = _("Multiple Pasting"),
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxWANTS_CHARS);
    ~MultiplePasting() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style);

    // The choices as the controls show them now.
    MultiPasteSettings GetControlData() const;

    wxRadioButton* PlainTextRadio() const { return m_plainText; }
    wxRadioButton* OriginalsRadio() const { return m_originals; }
    wxCheckBox* ImagesBox() const { return m_images; }
    wxTextCtrl* SeparatorBox() const { return m_separator; }

private:
    void CreateControls();
    void ShowSettings(const MultiPasteSettings& s);
    void UpdateEnabled();
    void OnCharHook(wxKeyEvent& event);

    wxRadioButton* m_plainText = nullptr;
    wxRadioButton* m_originals = nullptr;
    wxCheckBox* m_reverse = nullptr;
    wxRadioButton* m_enter = nullptr;
    wxRadioButton* m_twoEnters = nullptr;
    wxRadioButton* m_tab = nullptr;
    wxRadioButton* m_other = nullptr;
    wxTextCtrl* m_separator = nullptr;
    wxCheckBox* m_texts = nullptr;
    wxCheckBox* m_images = nullptr;
    wxCheckBox* m_files = nullptr;
    wxButton* m_cancel = nullptr;

    wxDECLARE_DYNAMIC_CLASS(MultiplePasting);
};
