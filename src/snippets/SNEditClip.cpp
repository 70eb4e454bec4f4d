/*
 * Builds and runs the window in which one clip snippet is edited. Creation makes the frame, then
 * the controls, then the size; LoadClip afterwards binds the item, fills the fields and adds the
 * menu. A replaced clip goes into the bound item at once, while title and description stay in
 * their controls until TakeEdits copies them during the base class's Save. ShowClipPreview turns
 * the clip into a picture or text, and the preview's text is also what the description is filled
 * from.
 */
#include "snippets/SNEditClip.h"

#include "core/clips/ClipData.h"
#include "core/options/LiveOptions.h"
#include "core/rtf/RtfEditorLimits.h"
#include "core/snippets/DocumentMacroText.h"
#include "core/theme/UiTheme.h"
#include "kit/ClipBitmap.h"
#include "kit/GuiHelpers.h"
#include "kit/MenuIcons.h"
#include "kit/MyRTFCtrl.h"
#include "kit/RichTextRtf.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "snippets/SNFrame.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(SNEditClip, wxFrame);

// Save and Cancel are mapped twice, as button and as menu command, so both routes end in the same
// base class handlers. The update handler goes by id and therefore greys the Save button and the
// Save menu entry alike.
wxBEGIN_EVENT_TABLE(SNEditClip, wxFrame)
    EVT_BUTTON(wxID_CANCEL, SNEditClip::OnCloseClick)
    EVT_BUTTON(wxID_SAVE, SNEditClip::OnSaveClick)
    EVT_MENU(SNEditClip::ID_REPLACE_FROM_CLIPBOARD, SNEditClip::OnReplaceFromClipboardClick)
    EVT_MENU(SNEditClip::ID_UPDATE_DESCRIPTION, SNEditClip::OnUpdateDescriptionClick)
    EVT_MENU(SNEditClip::ID_COPY_TO_CLIPBOARD, SNEditClip::OnCopyToClipboardClick)
    EVT_MENU(wxID_CANCEL, SNEditClip::OnCloseClick)
    EVT_MENU(wxID_SAVE, SNEditClip::OnSaveClick)
    EVT_UPDATE_UI(wxID_SAVE, SNEditClip::OnUpdateSave)
wxEND_EVENT_TABLE()

namespace {

// Rounds to the nearest whole pixel, halves upwards for positive sizes: 250 at a factor of 1.25 is
// 312.5 and gives 313.
int Scaled(int n)
{
    return int(std::lround(n * GetMainFrameScaleFactor()));
}

} // namespace

SNEditClip::SNEditClip() = default;

SNEditClip::SNEditClip(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style)
{
    Create(parent, id, title, pos, size, style);
}

bool SNEditClip::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                        const wxSize& size, long style)
{
    // The order counts: the panel needs the frame as its parent, and PlaceFrame sizes a window
    // whose rows already exist. The menu bar waits for LoadClip, because its icon style comes from
    // the host that BindItem notes.
    CreateFrame(parent, id, title, pos, style);
    CreateControls();
    PlaceFrame(size, false);
    return true;
}

void SNEditClip::CreateControls()
{
    auto* sizer = CreatePanelAndTitle(ID_PANEL, ID_TITLE);

    auto* descriptionGroup = new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_ANY, _("Description"),
                                                                  wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
                                                  wxVERTICAL);
    // Description and preview both have proportion 1, so they share the height that the title and
    // the buttons leave.
    sizer->Add(descriptionGroup, 1, wxEXPAND | wxALL, 10);
    m_description = new MyRTFCtrl();
    m_description->Create(false, descriptionGroup->GetStaticBox(), ID_DESCRIPTION, wxDefaultPosition,
                          wxSize(Scaled(600), Scaled(250)), wxTAB_TRAVERSAL);
    // The creation sizes are wishes, as in the text editor: as minimums
    // they asked for more than the window's least size.
    m_description->SetMinSize(wxSize(-1, Scaled(100)));
    descriptionGroup->Add(m_description, 1, wxEXPAND | wxALL, 15);

    m_previewGroup = new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_STATIC, _("Preview"), wxDefaultPosition,
                                                          wxDefaultSize, 0, "groupBox"),
                                          wxVERTICAL);
    sizer->Add(m_previewGroup, 1, wxEXPAND | wxALL, 10);
    // Rich, so that a clip's RTF shows formatted; never editable.
    m_preview = new MyRTFCtrl();
    m_preview->Create(3, m_previewGroup->GetStaticBox(), ID_PREVIEW, wxDefaultPosition,
                      wxSize(Scaled(600), Scaled(150)), wxTAB_TRAVERSAL);
    if (wxTextEntryBase* text = m_preview->GetEditorText())
        text->SetEditable(false);
    // A clip's text carries sizes of its own (12 pt when plain): shown at
    // the interface scale, as the text around it.
    if (wxRichTextCtrl* rich = m_preview->GetRichEditor())
        rich->SetFontScale(GetInterfaceFontScale());
    m_preview->SetMinSize(wxSize(-1, PreviewLeastHeight(m_preview)));
    m_previewGroup->Add(m_preview, 1, wxEXPAND | wxALL, 15);
    // Shares the group with the text preview; one of the two is hidden at a time. ShowClipPreview
    // brings the text back and ShowImagePreview swaps in the picture.
    m_picture = new wxStaticBitmap(m_previewGroup->GetStaticBox(), wxID_STATIC, wxBitmap(), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticBitmap");
    m_picture->Hide();
    m_previewGroup->Add(m_picture, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 15);

    auto* buttons = new wxStdDialogButtonSizer;
    // With an empty label, wxWidgets supplies the stock text that belongs to the id.
    auto* cancel = new wxButton(m_panel, wxID_CANCEL, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    auto* save = new wxButton(m_panel, wxID_SAVE, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    save->SetDefault();
    buttons->SetCancelButton(cancel);
    buttons->SetAffirmativeButton(save);
    // Realize arranges the buttons in the platform's order, so both must have been assigned before
    // it.
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
}

// Runs after BindItem, as MenuStyle reads the host. An entry added here with an icon also needs
// its row in UpdateMenuIcons, which finds entries by id.
void SNEditClip::CreateMenus()
{
    const int style = MenuStyle();
    auto* bar = new wxMenuBar;
    auto* menu = new wxMenu;
    AppendIconItem(menu, ID_REPLACE_FROM_CLIPBOARD, "&" + _("Replace from clipboard"), "paste_clipboard", style, true);
    AppendIconItem(menu, ID_UPDATE_DESCRIPTION, "&" + _("Update description"), "rename", style, true);
    AppendIconItem(menu, ID_COPY_TO_CLIPBOARD, "&" + _("Copy to clipboard"), "copy_clipboard", style, true);
    menu->AppendSeparator();
    AppendIconItem(menu, wxID_SAVE, "&" + _("Save") + "\tCtrl+Enter", "save", style, true);
    AppendIconItem(menu, wxID_CANCEL, "&" + _("Close") + "\tEsc", "close", style);
    bar->Append(menu, "&" + _("Clip"));
    SetMenuBar(bar);
    ApplyThemeToMenuBar(this);
}

void SNEditClip::UpdateMenuIcons()
{
    wxMenuBar* bar = GetMenuBar();
    // Before LoadClip has made the menu bar there is nothing to update.
    if (!bar || bar->GetMenuCount() < 1)
        return;
    // The last flag of each row follows CreateMenus: true where AppendIconItem was given true,
    // false for Close, where it was left out.
    SetMenuIconsById(bar->GetMenu(0), MenuStyle(),
                     {{ID_REPLACE_FROM_CLIPBOARD, "paste_clipboard", false, true},
                      {ID_UPDATE_DESCRIPTION, "rename", false, true},
                      {ID_COPY_TO_CLIPBOARD, "copy_clipboard", false, true},
                      {wxID_SAVE, "save", false, true},
                      {wxID_CANCEL, "close", false, false}});
}

// Gives null for a null item as well as for a snippet of another kind. The pointer owns nothing
// and is good only as long as the item lives.
static SNDataClip* AsClip(const SNDataPtr& item)
{
    return dynamic_cast<SNDataClip*>(item.get());
}

void SNEditClip::LoadClip(const SNDataPtr& item, SNFrame* owner, bool justAdded)
{
    // Comes first, because ReplaceFromClipboard and ShowClipPreview work on m_item and Owner(),
    // not on these arguments.
    BindItem(item, owner, justAdded);
    SNDataClip* clip = AsClip(item);
    if (!clip)
        return;
    m_title->SetValue(item->name);
    m_title->SetFocus();
    m_title->SetInsertionPoint(0);
    if (justAdded && clip->clip->IsEmpty()) {
        // Only a new item takes the clipboard; an existing item whose clip
        // is empty or unreadable keeps what is stored.
        ReplaceFromClipboard();
        // Description and preview were both blank, so ReplaceFromClipboard counted the description
        // as untouched and filled it from the new preview. It is copied into the item here so that
        // the immediate store includes it.
        item->description = m_description->GetText(true);
        if (owner && owner->GetProvider())
            owner->GetProvider()->SaveSnippetData(item);
    } else {
        m_description->SetText(item->description);
        ShowClipPreview();
    }
    CreateMenus();
    m_panel->Layout();
}

wxString SNEditClip::GetPreviewText() const
{
    return m_preview->GetText(false);
}

void SNEditClip::SetPreviewText(const wxString& text)
{
    wxRichTextCtrl* rich = m_preview->GetRichEditor();
    if (!rich)
        return;
    // Text without colours of its own is shown in the theme's colours.
    const UiTheme& theme = GetUiTheme();
    // Set on every call, since an RTF clip shown earlier may have left the control black on white.
    rich->SetBackgroundColour(ToWx(theme.ControlBackground));
    wxRichTextAttr basic = rich->GetBasicStyle();
    basic.SetTextColour(ToWx(theme.Text));
    rich->SetBasicStyle(basic);
    // Measured before a document is built from it; text over the limits leaves the preview blank
    // instead of cut off.
    if (rtf::Fits(rtf::MeasureForEditor(text), rtf::kRichEditorLimits))
        LoadDocument(*rich, DocumentFromPlainText(text));
    else
        rich->Clear();
}

// Tries the clip as a picture, then as RTF, then as whatever text DescribeClip gives. It may be
// called again at any time, as it starts by undoing what the last clip left.
void SNEditClip::ShowClipPreview()
{
    SetPreviewText(wxString());
    m_picture->Hide();
    m_preview->Show();
    // Lays out with the text preview visible, so that ShowImagePreview can measure the room it
    // takes.
    m_panel->Layout();
    SNDataClip* clip = AsClip(m_item);
    if (!clip || !clip->clip)
        return;
    const wxBitmap bitmap = GetBitmapFromClip(clip->clip);
    if (bitmap.IsOk()) {
        // Goes into the control that is about to be hidden, so that GetPreviewText has something
        // to give the description for a picture too.
        SetPreviewText(snedit::ImageSizeText(bitmap.GetWidth(), bitmap.GetHeight()));
        ShowImagePreview(bitmap);
        return;
    }
    const snedit::ClipPreview preview = snedit::DescribeClip(*clip->clip);
    if (preview.kind == snedit::ClipPreview::Kind::Rtf) {
        // A document with colours of its own is shown on paper.
        if (wxRichTextCtrl* rich = m_preview->GetRichEditor()) {
            rich->SetBackgroundColour(*wxWHITE);
            wxRichTextAttr basic = rich->GetBasicStyle();
            basic.SetTextColour(*wxBLACK);
            rich->SetBasicStyle(basic);
        }
        // RTF the preview cannot load falls back to the clip's text.
        if (!m_preview->SetText(wxString::FromUTF8(preview.rtf.data(), preview.rtf.size())) ||
            m_preview->IsTooLarge())
            SetPreviewText(GetClipText(*clip->clip));
        return;
    }
    SetPreviewText(preview.text);
}

void SNEditClip::ShowImagePreview(const wxBitmap& bitmap)
{
    wxSize area = m_preview->GetSize();
    if (area.x <= 0 || area.y <= 0)
        area = wxSize(Scaled(600), Scaled(150));
    // The smaller ratio keeps the proportions, and the 1.0 keeps small pictures from being
    // enlarged. For 1200 x 600 in an area of 600 x 150 the ratios are 0.5 and 0.25, so the picture
    // becomes 300 x 150.
    const double factor = std::min({double(area.x) / bitmap.GetWidth(), double(area.y) / bitmap.GetHeight(), 1.0});
    if (factor < 1) {
        // A very flat or narrow picture could round to nothing: 4000 x 2 in 600 x 150 has a factor
        // of 0.15, and its height of 0.3 would become 0 without the least size of 1.
        const int w = std::max(1, int(bitmap.GetWidth() * factor + 0.5));
        const int h = std::max(1, int(bitmap.GetHeight() * factor + 0.5));
        m_picture->SetBitmap(wxBitmap(bitmap.ConvertToImage().Scale(w, h, wxIMAGE_QUALITY_HIGH)));
    } else {
        m_picture->SetBitmap(bitmap);
    }
    m_preview->Hide();
    m_picture->Show();
    m_panel->Layout();
}

void SNEditClip::ReplaceFromClipboard()
{
    SNDataClip* clip = AsClip(m_item);
    if (!clip)
        return;
    // Has to be asked before the preview changes. A description still equal to the old preview
    // follows the new clip; one the user has altered stays as it is.
    const bool untouched = m_description->GetText(false) == GetPreviewText();
    MCContentDataBasePtr read;
    if (SNFrame* owner = Owner())
        read = owner->ReadClipboardForEditor(false);
    // With no owner or nothing read, the item gets an empty clip, not a null one.
    clip->clip = read ? read : std::make_shared<MCContentDataBase>();
    ShowClipPreview();
    if (untouched)
        m_description->SetText(GetPreviewText());
}

// Overwrites whatever was typed, without the test ReplaceFromClipboard makes.
void SNEditClip::UpdateDescription()
{
    m_description->SetText(GetPreviewText());
}

// Copies from the bound item, so a clip just replaced is used even before Save. Without an owner
// tab, macros get the process's environment.
bool SNEditClip::CopyToClipboard()
{
    SNFrame* owner = Owner();
    if (!m_item)
        return false;
    return m_item->CopyToCB(owner ? owner->EditorMacroEnvironment() : MacroEnvironment::Process());
}

// Needs a bound item, which Save checks first. The clip is not taken here, as ReplaceFromClipboard
// has already put it into the item.
void SNEditClip::TakeEdits()
{
    m_item->name = m_title->GetValue();
    m_item->description = m_description->GetText(true);
}

void SNEditClip::OnReplaceFromClipboardClick(wxCommandEvent&)
{
    ReplaceFromClipboard();
}

void SNEditClip::OnUpdateDescriptionClick(wxCommandEvent&)
{
    UpdateDescription();
}

void SNEditClip::OnCopyToClipboardClick(wxCommandEvent&)
{
    CopyToClipboard();
}
