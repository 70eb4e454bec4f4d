#pragma once

// The editor window of one text or RTF snippet: its title and content,
// a preview with the macros expanded (refreshed on opening and by Test),
// a Macro menu that inserts macro texts at the caret and, for rich text, a
// switch that inverts the editor's background. Save stores the item and
// closes; every other way of closing discards the edits.
//
// Content the rich editor cannot take without freezing goes to the plain
// editor as its plain text; the stored formatting stays unless that text
// is changed. A damaged RTF document is shown read-only as far as it reads
// and kept as stored.

#include "snippets/SNEditorFrame.h"

#include <functional>

class ExTimeDlg;
class MyRTFCtrl;
class wxCheckBox;
class wxStaticBoxSizer;
class wxStaticText;

class SNEdit : public SNEditorFrame
{
public:
    enum
    {
        ID_PANEL = 10005,
        ID_TITLE = 10001,
        ID_EDITOR = 10001,
        ID_PREVIEW = 10007,
        ID_INVERT = 10008,
    };

    SNEdit();
    SNEdit(bool rich, wxWindow* parent, wxWindowID id = 10000, const wxString& title = wxString(),
           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 600),
           long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
    bool Create(bool rich, wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                const wxSize& size, long style);

    // Once, before the window is shown. Only a just-added item takes the
    // clipboard's content (and is stored with it at once).
    void LoadSnippet(const SNDataPtr& item, SNFrame* owner, bool justAdded);
    void UpdateMenuIcons();
    void UpdatePreview();
    void InsertMacro(int id);
    void InvertRTFBackground(bool on);

    bool IsRichItem() const { return m_rich; }
    MyRTFCtrl* GetEditorPanel() const { return m_editor; }
    MyRTFCtrl* GetPreview() const { return m_preview; }
    wxCheckBox* GetInvertBox() const { return m_invert; }
    // Why the content is shown as it is (too large, damaged); empty normally.
    wxString GetNotice() const;
    // True when Save keeps the stored content (only the title can change).
    bool KeepsStoredContent() const;

    // Runs the EXTIME dialog; ShowModal unless a test sets it.
    void SetRunExTimeDialog(std::function<int(ExTimeDlg& dialog)> value) { RunExTimeDialog = std::move(value); }

protected:
    void TakeEdits() override;

private:
    std::function<int(ExTimeDlg& dialog)> RunExTimeDialog;
    void CreateControls();
    void CreateEditor(bool richEditor);
    void CreateMenus();
    void LoadContent(bool justAdded);
    void SetNotice(const wxString& text);
    void OnInsertMacro(wxCommandEvent& event);
    void OnInvertBackgroundClick(wxCommandEvent& event);

    bool m_rich = true;         // the item is RTF
    bool m_richEditor = true;   // the editor shows formatting
    bool m_keepData = false;    // damaged or refused content: stored as it was
    bool m_plainPath = false;   // an RTF item in the plain editor
    wxString m_plainAtLoad;     // the plain editor's text as loaded
    wxColour m_initialBackground;
    wxStaticBoxSizer* m_textGroup = nullptr;
    wxStaticText* m_notice = nullptr;
    MyRTFCtrl* m_editor = nullptr;
    MyRTFCtrl* m_preview = nullptr;
    wxCheckBox* m_invert = nullptr;

    wxDECLARE_DYNAMIC_CLASS(SNEdit);
    wxDECLARE_EVENT_TABLE();
};
