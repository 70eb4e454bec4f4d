#pragma once

// The editor window of one stored history clip: its content in a view
// chosen by the clip's type, an editable title and an information text. It
// saves the edited text, the text as plain text or only the title back to
// the history and closes. It is bound to the clip it opened: a save whose
// clip was deleted or moved meanwhile is refused.

#include "core/clips/ClipData.h"
#include "core/tools/ClipEditRules.h"

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>

class MyDataProvider;
class MyRTFCtrl;
class WindowManagerHelper;
class wxCheckBox;
class wxPanel;
class wxScrolledWindow;
class wxStaticBitmap;
class wxTextCtrl;
class FluentComboBox;

// What the editor needs of the history tab that opened it.
struct ClipEditorLinks
{
    wxWeakRef<wxWindow> tab;                              // the key of the one-editor-per-clip rule
    std::function<MyDataProvider*()> provider;            // the tab's store, now
    std::function<void(int id, const wxString& title)> rowTitleChanged;
    std::function<void(int id, int type)> rowTypeChanged;
    std::function<int()> menuStyle; // the options' toolbar style, now (unset: the default)
};

class EditClipDlg : public wxFrame
{
public:
    enum
    {
        ID_FRAME = 10000,
        ID_INFO = 10001,
        ID_PLAIN_EDITOR = 10002,
        ID_PANEL = 10003,
        ID_TITLE = 10004,
        ID_READ_ONLY = 10005,
        ID_IMAGE_PANEL = 10026,
        ID_ACTUAL_SIZE = 10027,
        ID_SAVE = 5003,
        ID_CLOSE = 5101,
        ID_BITMAP = 5105,
        ID_SAVE_PLAIN = 11000,
        ID_SAVE_TITLE = 11001,
        ID_RICH_EDITOR = 14000,
    };

    EditClipDlg();
    EditClipDlg(wxWindow* mainWindow, ClipEditorLinks links, MCContentDataPtr clip);
    ~EditClipDlg() override;

    // The editor of that clip of that tab, brought to the front, or a new one
    // loaded from the tab's store; null when the clip cannot be loaded.
    static EditClipDlg* OpenFor(wxWindow* mainWindow, const ClipEditorLinks& links, int clipId);
    static EditClipDlg* FindOpen(const wxWindow* tab, int clipId);
    // A move gave clips of that tab new ids (old id -> new id): their
    // editors follow them, so that a save writes the clip it shows.
    static void FollowMovedClips(const wxWindow* tab, const std::map<int, int>& newIds);

    void ShowEditor();
    void UpdateToolbarIcons();

    int GetClipId() const { return m_clipId; }
    clipedit::Content GetContent() const { return m_content; }
    wxTextCtrl* GetTitleField() const { return m_title; }
    wxTextCtrl* GetPlainEditor() const { return m_plain; }
    MyRTFCtrl* GetRichEditor() const { return m_rich; }
    wxTextCtrl* GetReadOnlyText() const { return m_readOnly; }
    wxTextCtrl* GetInfoField() const { return m_info; }
    wxCheckBox* GetActualSizeBox() const { return m_actualSize; }
    wxStaticBitmap* GetBitmapControl() const { return m_bitmapCtrl; }
    const wxBitmap& GetClipBitmap() const { return m_bitmap; }
    // The editor's text as a save would store it.
    wxString GetEditorText(bool crlf) const;

    bool Save();
    bool SavePlainText();
    bool SaveTitle();

    void SetShowError(std::function<void(const wxString& message)> value) { ShowError = std::move(value); }
    // Asked before unsaved edits are dropped; true discards them.
    void SetConfirmDiscard(std::function<bool()> value) { ConfirmDiscard = std::move(value); }
    // The text or the title differs from what the editor opened with.
    bool HasUnsavedEdits() const;

private:
    std::function<bool()> ConfirmDiscard;
    std::function<void(const wxString& message)> ShowError;
    int MenuStyle() const;
    void CreateControls();
    void CreateContentControls(wxPanel* panel, wxSizer* sizer);
    void CreateImageView(wxPanel* panel, wxSizer* sizer);
    void CreateInfoPanel();
    int InfoWidthNeeded() const;
    void CreateMenu();
    void SetEditorBackground(int choice);
    void FitImage();
    void ShowBitmapAtActualSize();
    wxString RowFingerprint(MyDataProvider& provider) const;
    bool StillTheSameClip(MyDataProvider& provider) const;
    bool Store(int type, const wxString& text, bool keepRtf);
    wxTextCtrl* MakeReadOnlyText(wxPanel* panel, const wxString& text);

    void OnSave(wxCommandEvent& event);
    void OnSavePlainText(wxCommandEvent& event);
    void OnSaveTitle(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    // Closes unless the user keeps unsaved edits; false when kept.
    bool CloseAsked();
    void OnCloseWindow(wxCloseEvent& event);
    void OnActualSize(wxCommandEvent& event);
    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnUpdateSavePlainText(wxUpdateUIEvent& event);
    void OnUpdateSaveTitle(wxUpdateUIEvent& event);
    void OnSize(wxSizeEvent& event);

    ClipEditorLinks m_links;
    MCContentDataPtr m_clip;
    int m_clipId = 0;
    // What the row held at opening; a row that no longer matches is
    // another clip (or none).
    wxString m_fingerprint;
    wxString m_openedText;
    wxString m_openedTitle;
    clipedit::Content m_content = clipedit::Content::ReadOnly;
    clipedit::AutoTitle m_autoTitle;
    wxBitmap m_bitmap;
    wxColour m_initialBackground;
    std::unique_ptr<WindowManagerHelper> m_layout;
    bool m_layoutPushed = false;

    wxPanel* m_panel = nullptr;
    wxFont m_textFont; // the text controls'; the buttons and labels keep the interface font
    wxTextCtrl* m_title = nullptr;
    wxTextCtrl* m_plain = nullptr;
    MyRTFCtrl* m_rich = nullptr;
    wxTextCtrl* m_readOnly = nullptr;
    wxTextCtrl* m_info = nullptr;
    wxScrolledWindow* m_imagePanel = nullptr;
    wxCheckBox* m_actualSize = nullptr;
    wxStaticBitmap* m_bitmapCtrl = nullptr;
    FluentComboBox* m_background = nullptr;

    wxDECLARE_DYNAMIC_CLASS(EditClipDlg);
    wxDECLARE_EVENT_TABLE();
};
