#pragma once
// The editor panel of the clip and snippet editors: one text control, plain
// or rich, and in rich mode an optional formatting toolbar that follows the
// selection.

#include "core/rtf/RtfToolbarState.h"

#include <wx/panel.h>

class wxComboBox;
class wxRichTextCtrl;
class wxTextCtrl;
class wxTextEntryBase;
class wxToolBar;
class wxCommandEvent;
class wxKeyEvent;

class MyRTFCtrl : public wxPanel
{
public:
    enum
    {
        ID_TOOLBAR = 14001,
        ID_EDITOR = 14003,
        ID_REFRESH = 14004,
        ID_BOLD = 14005,
        ID_ITALIC = 14006,
        ID_UNDERLINE = 14007,
        ID_SHRINK = 14008,
        ID_GROW = 14009,
        ID_TEXT_COLOUR = 14010,
        ID_HIGHLIGHT = 14011,
        ID_ALIGN_LEFT = 14012,
        ID_CENTER = 14013,
        ID_ALIGN_RIGHT = 14014,
        ID_JUSTIFY = 14015,
        ID_REFRESH_2 = 14016,
        ID_FONT = 14017,
        ID_SIZE = 14018,
    };

    MyRTFCtrl();
    void Init();

    // mode 0: plain editor; 1: rich with toolbar; 2: rich, no toolbar, automatic
    // background; any other: rich without toolbar.
    bool Create(int mode, wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);
    bool Create(bool rich, wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL);

    // The editor: wxRichTextCtrl in rich mode, wxTextCtrl in plain mode.
    wxWindow* GetEditor() const { return m_editor; }
    wxTextEntryBase* GetEditorText() const { return m_editorText; }
    wxRichTextCtrl* GetRichEditor() const { return m_richEditor; }
    bool IsRich() const { return m_rich; }

    wxString GetText(bool crlf) const;
    // Rich: loads RTF (false, content unchanged, when it cannot be read);
    // plain: sets the text. A text past what the control takes without
    // freezing is refused: false, the editor empty and read-only, a notice
    // above it; GetText gives the refused text (rich: its plain text) and
    // StreamOutRTF the refused RTF back unchanged.
    bool SetText(const wxString& text);
    bool IsTooLarge() const { return m_tooLarge; }
    wxString GetNotice() const;

    void EnsureToolBar();
    void ShowToolBar(wxWindow* redraw);
    void HideToolBar();
    wxToolBar* GetToolBar() const { return m_toolbar; }
    wxComboBox* GetFontBox() const { return m_fontBox; }
    wxComboBox* GetSizeBox() const { return m_sizeBox; }

    void UpdateToolbar();
    void ScheduleToolbarUpdate();
    bool IsRefreshPending() const { return m_refreshPending; }
    // The toolkit's tool bar has no third state: a mixed effect shows its icon
    // faded and not pressed.
    bool IsToolMixed(int toolId) const;

    wxColour PickReadableBackground(const wxColour& a, const wxColour& b) const;

    // The selection's format as the toolbar sees it.
    rtf::SelectionFormat GetSelectionFormat() const;

private:
    void CreateControls(int mode);
    void CreateToolBar();
    void BindFormattingEvents();
    void OnToolbarCommand(wxCommandEvent& event);
    void OnEditorKey(wxKeyEvent& event);
    void RunCommand(int id);
    void ToggleEffect(int id);
    void ApplyCharAttr(const class wxRichTextAttr& attr);
    void SetSelectionPoints(double points);
    void SetEffectTool(int id, const rtf::EffectTool& state);
    void RefuseTooLarge(const wxString& text, size_t characters, size_t paragraphs);
    void ClearTooLarge();

    wxWindow* m_editor = nullptr;
    wxTextEntryBase* m_editorText = nullptr;
    wxRichTextCtrl* m_richEditor = nullptr;
    wxTextCtrl* m_plainEditor = nullptr;
    bool m_rich = true;
    wxToolBar* m_toolbar = nullptr;
    wxComboBox* m_sizeBox = nullptr;
    wxComboBox* m_fontBox = nullptr;
    bool m_refreshPending = false;
    class wxStaticText* m_notice = nullptr;
    bool m_tooLarge = false;
    wxString m_refusedText;
    bool m_mixed[3] = {false, false, false}; // bold, italic, underline

    wxDECLARE_DYNAMIC_CLASS(MyRTFCtrl);
};
