#pragma once

// The editor window of one clip snippet: its title and description, and a
// read-only preview of the stored clip (a picture, formatted RTF, text or a
// file list). Its Clip menu replaces the clip by the clipboard's contents,
// takes the description from the preview, and puts the clip on the
// clipboard. Only Save stores, and a just-added item is stored with the
// clipboard's contents at once.

#include "snippets/SNEditorFrame.h"

class MyRTFCtrl;
class wxStaticBitmap;
class wxStaticBoxSizer;

class SNEditClip : public SNEditorFrame
{
public:
    enum
    {
        ID_PANEL = 10005,
        ID_TITLE = 10001,
        ID_DESCRIPTION = 10001,
        ID_PREVIEW = 10007,
        ID_COPY_TO_CLIPBOARD = 11000,
        ID_UPDATE_DESCRIPTION = 11001,
        ID_REPLACE_FROM_CLIPBOARD = 11002,
    };

    SNEditClip();
    SNEditClip(wxWindow* parent, wxWindowID id = 10000, const wxString& title = wxString(),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(600, 600),
               long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style);

    // Once, before the window is shown. Only a just-added item with an
    // empty clip reads the clipboard (and is stored with it at once).
    void LoadClip(const SNDataPtr& item, SNFrame* owner, bool justAdded);
    void UpdateMenuIcons();
    void ReplaceFromClipboard();
    void UpdateDescription();
    bool CopyToClipboard();
    void ShowClipPreview();

    MyRTFCtrl* GetDescriptionEditor() const { return m_description; }
    MyRTFCtrl* GetPreview() const { return m_preview; }
    wxStaticBitmap* GetPicture() const { return m_picture; }
    // The preview's text (the hidden one while a picture shows).
    wxString GetPreviewText() const;

protected:
    void TakeEdits() override;

private:
    void CreateControls();
    void CreateMenus();
    void ShowImagePreview(const wxBitmap& bitmap);
    void SetPreviewText(const wxString& text);

    void OnReplaceFromClipboardClick(wxCommandEvent& event);
    void OnUpdateDescriptionClick(wxCommandEvent& event);
    void OnCopyToClipboardClick(wxCommandEvent& event);

    MyRTFCtrl* m_description = nullptr;
    MyRTFCtrl* m_preview = nullptr;
    wxStaticBitmap* m_picture = nullptr;
    wxStaticBoxSizer* m_previewGroup = nullptr;

    wxDECLARE_DYNAMIC_CLASS(SNEditClip);
    wxDECLARE_EVENT_TABLE();
};
