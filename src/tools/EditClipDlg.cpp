/*
 * A modeless window that shows one clip of a history database, lets its text or title be edited,
 * and stores the result. OpenFor raises the editor already registered for that tab and id, or
 * reads the clip and builds one whose controls depend on the clip's type. The constructor then
 * records the text, title and row fingerprint that later checks compare with. Saving refuses when
 * the row no longer matches the fingerprint; otherwise it writes through the provider and destroys
 * the window. Closing asks first when something was edited. The editors share one map of open
 * windows, which must follow clips whose ids change.
 */
#include "tools/EditClipDlg.h"

#include "core/clips/ClipFormats.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "kit/ClipBitmap.h"
#include "kit/FluentComboBox.h"
#include "kit/MenuIcons.h"
#include "kit/MyRTFCtrl.h"
#include "kit/RichTextRtf.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "kit/WindowManagerHelper.h"
#include "kit/GuiHelpers.h"
#include "kit/MessageBox.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

using Key = std::pair<const wxWindow*, int>;

// The editors now open, by tab and clip id, since the same id can occur in two tabs. The pointers
// are not owned: the constructor adds an entry and the destructor takes it out, so an entry does
// not outlive its window.
std::map<Key, EditClipDlg*>& OpenEditors()
{
    static std::map<Key, EditClipDlg*> editors;
    return editors;
}

// One setting for all image clips: CreateImageView reads it and OnActualSize writes it, so the
// last choice applies to the next image opened.
constexpr const char* kActualSizeKey = "/Options/ClipView/ActualSize";

// Takes a copy because Trim changes the string in place; the first call trims the right end, the
// second the left.
wxString Trimmed(wxString s)
{
    s.Trim(true).Trim(false);
    return s;
}

} // namespace

// The dynamic class needs the default constructor below, which creates no window.
wxIMPLEMENT_DYNAMIC_CLASS(EditClipDlg, wxFrame);

// Save and close appear twice because a menu item and a button with the same id send different
// event types; both must reach the same handler.
wxBEGIN_EVENT_TABLE(EditClipDlg, wxFrame)
    EVT_MENU(EditClipDlg::ID_SAVE, EditClipDlg::OnSave)
    EVT_BUTTON(EditClipDlg::ID_SAVE, EditClipDlg::OnSave)
    EVT_MENU(EditClipDlg::ID_SAVE_PLAIN, EditClipDlg::OnSavePlainText)
    EVT_MENU(EditClipDlg::ID_SAVE_TITLE, EditClipDlg::OnSaveTitle)
    EVT_MENU(EditClipDlg::ID_CLOSE, EditClipDlg::OnClose)
    EVT_BUTTON(EditClipDlg::ID_CLOSE, EditClipDlg::OnClose)
    EVT_CHECKBOX(EditClipDlg::ID_ACTUAL_SIZE, EditClipDlg::OnActualSize)
    EVT_UPDATE_UI(EditClipDlg::ID_SAVE, EditClipDlg::OnUpdateSave)
    EVT_UPDATE_UI(EditClipDlg::ID_SAVE_PLAIN, EditClipDlg::OnUpdateSavePlainText)
    EVT_UPDATE_UI(EditClipDlg::ID_SAVE_TITLE, EditClipDlg::OnUpdateSaveTitle)
    EVT_SIZE(EditClipDlg::OnSize)
    EVT_CLOSE(EditClipDlg::OnCloseWindow)
wxEND_EVENT_TABLE()

EditClipDlg::EditClipDlg() = default;

// A menu style supplied through the links wins; the live option is read at each call, so a changed
// option counts the next time.
int EditClipDlg::MenuStyle() const
{
    return m_links.menuStyle ? m_links.menuStyle() : int(LiveOptions().ToolbarSettings2);
}

// The order matters: CreateControls makes the boxes, CreateInfoPanel fills the information
// according to which editor was made, and the texts to compare with can be read only after that.
EditClipDlg::EditClipDlg(wxWindow* mainWindow, ClipEditorLinks links, MCContentDataPtr clip)
    : m_links(std::move(links)), m_clip(std::move(clip))
{
    // The code below and the other methods use m_clip without a check, so an absent clip becomes
    // an empty one.
    if (!m_clip)
        m_clip = std::make_shared<MCContentData>();
    m_clipId = m_clip->id;
    // RowFingerprint looks the row up by m_clipId, so the id is set first. Without a provider the
    // fingerprint stays empty, and StillTheSameClip then refuses every save.
    if (MyDataProvider* provider = m_links.provider ? m_links.provider() : nullptr)
        m_fingerprint = RowFingerprint(*provider);

    // Command events that this frame does not handle stop here; otherwise they would travel on to
    // the main window, its parent.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxFrame::Create(mainWindow, ID_FRAME, wxTheApp->GetAppDisplayName() + ": " + m_clip->title, wxDefaultPosition,
                    wxSize(600, 600), wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN);
    SetDoubleBuffered(true);
    ShowError = [this](const wxString& message) {
        ShowMessageBox(message, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
    };
    // No is the default button, so pressing Enter by habit keeps the edits.
    ConfirmDiscard = [this] {
        return ShowMessageBox(_("Discard the changes to this clip?"), wxTheApp->GetAppDisplayName(),
                              wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
    };
    // The hook sees a key before the focused control does, so a multi-line text box cannot take
    // Ctrl+Enter as input. The combinations must agree with the shortcuts written in CreateMenu.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        RouteEnterShortcuts(this, event, {{wxMOD_CONTROL, ID_SAVE},
                                          {wxMOD_CONTROL | wxMOD_SHIFT, ID_SAVE_PLAIN},
                                          {wxMOD_CONTROL | wxMOD_ALT, ID_SAVE_TITLE}});
    });
    SetFont(GetInterfaceFont());
    SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    SetForegroundColour(ToWx(GetUiTheme().Text));
    ApplyThemeToWindowFrame(this);

    CreateControls();
    CreateInfoPanel();
    CreateMenu();

    // Only clips with an editable text get m_autoTitle here; Store hands it to TitleForSave
    // together with the title box and the new text.
    if (m_plain || m_rich) {
        m_autoTitle = clipedit::AutoTitleAtOpening(m_clip->description, m_clip->title, GetEditorText(true));
    }
    // Read back from the controls, not from the clip, so that whatever a control changes while
    // loading a text (line ends, for example) does not count as an edit.
    m_openedText = GetEditorText(false);
    m_openedTitle = m_title ? m_title->GetValue() : wxString();
    wxSize size(600, 600);
    // With the rich editor the default width grows with the display: at 1.5 pixels to the unit,
    // 600 becomes 900. Load may then replace it with the stored size.
    if (m_rich)
        size.x = std::max(600, FromDIP(600));
    m_layout = std::make_unique<WindowManagerHelper>(this, "EditDlg");
    wxPoint position;
    m_layout->Load(position, size);
    // Wide enough that no line of the information (the formats' lines the
    // longest) is broken, as far as the screen allows: also over the stored
    // width, which the snippet editors share and keep narrower.
    size.x = std::max(size.x, InfoWidthNeeded());
    // Shown below its least size, the window was laid out squeezed (the
    // scroll bars of its text boxes given less than they need) until the
    // window manager grew it.
    const double scale = GetMainFrameScaleFactor();
    // At a scale of 1.25 the least size is 500 by 875. IncTo raises each side on its own, so at
    // scale 1 a size of 600 by 600 becomes 600 by 700.
    const wxSize least(int(std::lround(400 * scale)), int(std::lround(700 * scale)));
    SetMinSize(least);
    size.IncTo(least);
    SetSize(size);
    if (mainWindow)
        CentreOnParent(wxBOTH);
    else
        Centre(wxBOTH);
    // From here the layout helper sees the window's events first. The flag tells the destructor
    // that there is a handler to remove.
    PushEventHandler(m_layout.get());
    m_layoutPushed = true;

    // An editor without this style would be covered by a main window that stays on top.
    if (mainWindow && mainWindow->HasFlag(wxSTAY_ON_TOP))
        SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);

    // Editors without a tab or with id 0 are not registered, so FindOpen does not find them and
    // FollowMovedClips does not reach them.
    if (m_clipId != 0 && m_links.tab)
        OpenEditors()[{m_links.tab.get(), m_clipId}] = this;
}

// The handler has to come off while m_layout still exists: members are destroyed before the
// wxFrame part, which would otherwise be left with a pointer to a deleted handler.
EditClipDlg::~EditClipDlg()
{
    if (m_layout) {
        m_layout->Save();
        if (m_layoutPushed)
            RemoveEventHandler(m_layout.get());
    }
    auto& editors = OpenEditors();
    // Searched by window, not by key, so that an entry that meanwhile belongs to another editor
    // under the same key stays.
    for (auto it = editors.begin(); it != editors.end();) {
        if (it->second == this)
            it = editors.erase(it);
        else
            ++it;
    }
}

EditClipDlg* EditClipDlg::FindOpen(const wxWindow* tab, int clipId)
{
    auto& editors = OpenEditors();
    const auto it = editors.find({tab, clipId});
    return it == editors.end() ? nullptr : it->second;
}

// Moves the editors to their clips' new ids. With 5 to 8 and 8 to 5, both editors are collected
// under their old ids, both keys go, and both come back exchanged; changing one at a time would
// overwrite the other's entry. The fingerprint stays as it is, so a save checks that the row at
// the new id holds the clip that was opened.
void EditClipDlg::FollowMovedClips(const wxWindow* tab, const std::map<int, int>& newIds)
{
    auto& editors = OpenEditors();
    std::vector<std::pair<EditClipDlg*, int>> moved;
    for (const auto& [oldId, newId] : newIds)
        if (EditClipDlg* editor = FindOpen(tab, oldId); editor && oldId != newId)
            moved.emplace_back(editor, newId);
    // All keys out first: two editors may exchange their ids.
    for (const auto& [editor, newId] : moved)
        editors.erase({tab, editor->m_clipId});
    for (const auto& [editor, newId] : moved) {
        // Both ids must change: m_clipId serves the lookups and the title save, while Store passes
        // a copy of m_clip, with its id, to the provider.
        editor->m_clipId = newId;
        editor->m_clip->id = newId;
        editors[{tab, newId}] = editor;
    }
}

// Returns null when the database is not open or the clip cannot be read. The caller does not
// delete the result: the window ends through Destroy.
EditClipDlg* EditClipDlg::OpenFor(wxWindow* mainWindow, const ClipEditorLinks& links, int clipId)
{
    if (EditClipDlg* open = FindOpen(links.tab.get(), clipId)) {
        open->Show();
        open->Raise();
        return open;
    }
    MyDataProvider* provider = links.provider ? links.provider() : nullptr;
    if (!provider || !provider->IsOpen())
        return nullptr;
    MCContentDataPtr clip = provider->GetMCContentDataFromDB(clipId, true);
    if (!clip)
        return nullptr;
    auto* editor = new EditClipDlg(mainWindow, links, clip);
    editor->ShowEditor();
    return editor;
}

void EditClipDlg::ShowEditor()
{
    if (m_rich) {
        m_rich->HideToolBar();
        Show();
        Refresh(true);
        m_rich->ShowToolBar(this);
    } else {
        Show();
    }
}

void EditClipDlg::CreateControls()
{
    m_panel = new wxPanel(this, ID_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_panel->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(m_panel, 1, wxEXPAND);
    SetSizer(frameSizer);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_panel->SetSizer(sizer);

    // Set before the content controls are made, as they take their font from this member.
    m_textFont = ScaleInterfaceFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    const wxFont& font = m_textFont;

    m_title = new wxTextCtrl(m_panel, ID_TITLE, m_clip->title);
    m_title->SetFont(font);
    sizer->Add(m_title, 0, wxEXPAND | wxALL, 14);

    CreateContentControls(m_panel, sizer);

    // Created empty here, because its text depends on the editor chosen just above;
    // CreateInfoPanel fills it.
    m_info = new wxTextCtrl(m_panel, ID_INFO, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
    m_info->SetFont(font);
    // Spare height is shared by proportion: an editor or image with 6 against this 2 gets three
    // quarters of it, a read-only text with 1 gets a third.
    sizer->Add(m_info, 2, wxEXPAND | wxALL, 14);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(m_panel, ID_CLOSE, _("&Cancel")));
    auto* save = new wxButton(m_panel, ID_SAVE, _("&Save"));
    save->SetDefault();
    // Realize lays out the buttons that have a role, so both roles are set before it.
    buttons->SetAffirmativeButton(save);
    buttons->SetCancelButton(static_cast<wxButton*>(m_panel->FindWindow(ID_CLOSE)));
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 14);
}

wxTextCtrl* EditClipDlg::MakeReadOnlyText(wxPanel* panel, const wxString& text)
{
    auto* ctrl = new wxTextCtrl(panel, ID_READ_ONLY, text, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    ctrl->SetFont(m_textFont);
    return ctrl;
}

// Sets m_content and makes one kind of view. The other methods tell the kinds apart by which
// pointers are null, so a view that was given up must not stay in its member.
void EditClipDlg::CreateContentControls(wxPanel* panel, wxSizer* sizer)
{
    const int type = m_clip->type;
    if (type == ClipTypeText || type == ClipTypeRtf || type == ClipTypeHtml) {
        const wxString text = clipedit::ClipText(*m_clip);
        const std::string rtf = clipedit::ClipRtf(*m_clip);
        const bool hasRtf = clipedit::HasRtfFormat(*m_clip);
        // The choice takes two steps: TryRichEditor decides from the clip's data whether a rich
        // editor is worth making, and KeepRichEditor decides again from what the control really
        // loaded.
        if (clipedit::TryRichEditor(type, rtf, hasRtf, text)) {
            auto* rich = new MyRTFCtrl();
            rich->Create(3, panel, ID_RICH_EDITOR, wxDefaultPosition, wxSize(400, 300));
            if (rich->GetRichEditor())
                rich->GetRichEditor()->SetFont(m_textFont);
            bool streamed = false;
            if (!rtf.empty() && rich->GetRichEditor())
                streamed = StreamInRTF(*rich->GetRichEditor(), std::string_view(rtf));
            if (clipedit::KeepRichEditor(type, hasRtf, text, streamed, rich->GetText(false))) {
                // The loaded RTF counts when the clip has no text of its own, or when loading
                // worked and gave more than blanks. If the clip's text is "abc" and the RTF shows
                // only spaces, the editor is cleared and "abc" is written instead.
                const bool usable = hasRtf && (text.empty() || (streamed && !Trimmed(rich->GetText(false)).empty()));
                if (!usable && rich->GetRichEditor()) {
                    rich->GetRichEditor()->Clear();
                    rich->GetRichEditor()->WriteText(text);
                }
                m_rich = rich;
            } else {
                // m_rich is still null here, so the code below falls back to the plain text box.
                rich->Destroy();
            }
        }
        if (m_rich) {
            m_content = clipedit::Content::Rich;
            m_rich->EnsureToolBar();
            sizer->Add(m_rich, 6, wxEXPAND | wxALL, 14);
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            row->Add(new wxStaticText(panel, wxID_ANY, _("Background")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                     FromDIP(8));
            wxArrayString choices;
            choices.Add(_("Auto"));
            choices.Add(_("Light"));
            choices.Add(_("Dark"));
            m_background = new FluentComboBox(panel, wxID_ANY, choices);
            m_background->SetSelection(0);
            m_background->SetAccessibleName(_("Background"));
            m_background->Bind(wxEVT_COMBOBOX,
                               [this](wxCommandEvent&) { SetEditorBackground(m_background->GetSelection()); });
            row->Add(m_background, 0, wxALIGN_CENTER_VERTICAL);
            sizer->Add(row, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 14);
            // Kept before the first SetEditorBackground call changes the colour: each later choice
            // is worked out from this one, not from the last one shown.
            if (m_rich->GetRichEditor())
                m_initialBackground = m_rich->GetRichEditor()->GetBackgroundColour();
            SetEditorBackground(0);
        } else {
            m_content = clipedit::Content::Plain;
            m_plain = new wxTextCtrl(panel, ID_PLAIN_EDITOR, text, wxDefaultPosition, wxDefaultSize,
                                     wxTE_MULTILINE);
            m_plain->SetFont(m_textFont);
            sizer->Add(m_plain, 6, wxEXPAND | wxALL, 14);
        }
        return;
    }
    if (type == ClipTypeImage) {
        m_content = clipedit::Content::Image;
        CreateImageView(panel, sizer);
        return;
    }
    m_content = clipedit::Content::ReadOnly;
    wxString text;
    // Any other type that gets here leaves the box empty.
    if (type == ClipTypeFiles)
        text = clipedit::FileListText(*m_clip);
    else if (type == ClipTypeUnknown)
        text = m_clip->description;
    m_readOnly = MakeReadOnlyText(panel, text);
    sizer->Add(m_readOnly, 1, wxEXPAND | wxALL, 14);
}

// The choice is the row of the combo box: 0 automatic, 1 light, 2 dark.
void EditClipDlg::SetEditorBackground(int choice)
{
    if (!m_rich || !m_rich->GetRichEditor())
        return;
    const wxColour initial = m_initialBackground.IsOk() ? m_initialBackground : *wxWHITE;
    const double a = ContrastRatio(ThemeColour(255, 255, 255), FromWx(initial));
    const double b = ContrastRatio(ThemeColour(0, 0, 0), FromWx(initial));
    // The control's own background is dark when white stands out from it more than black does. A
    // white one is therefore light: it serves as the light choice itself, and the dark choice is
    // the fixed grey of 32.
    const bool dark = a > b;
    const wxColour light = dark ? wxColour(240, 240, 240) : initial;
    const wxColour darkColour = dark ? initial : wxColour(32, 32, 32);
    wxColour result = initial;
    switch (choice) {
    // Automatic picks between the control's own colour and the one from the opposite side, so the
    // text's colours can decide.
    case 0: result = m_rich->PickReadableBackground(initial, dark ? light : darkColour); break;
    case 1: result = light; break;
    case 2: result = darkColour; break;
    default: break;
    }
    m_rich->GetRichEditor()->SetBackgroundColour(result);
    m_rich->GetRichEditor()->Refresh();
}

void EditClipDlg::CreateImageView(wxPanel* panel, wxSizer* sizer)
{
    m_imagePanel = new wxScrolledWindow(panel, ID_IMAGE_PANEL, wxDefaultPosition, wxDefaultSize,
                                        wxHSCROLL | wxVSCROLL | wxBORDER_NONE);
    m_imagePanel->SetScrollRate(1, 1);
    sizer->Add(m_imagePanel, 6, wxEXPAND | wxALL, 14);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    m_imagePanel->SetSizer(inner);
    m_actualSize = new wxCheckBox(m_imagePanel, ID_ACTUAL_SIZE, _("Actual size"));
    bool actual = true;
    // Without a configuration or a stored value, the image opens at its actual size.
    if (wxConfigBase* config = wxConfigBase::Get())
        config->Read(kActualSizeKey, &actual, true);
    m_actualSize->SetValue(actual);
    inner->Add(m_actualSize, 0, wxALL, 10);

    m_bitmap = GetBitmapFromClip(m_clip);
    // An image with a side over the limit is replaced by an invalid bitmap, which the code below
    // shows as an empty view; a side exactly at the limit still passes.
    if (m_bitmap.IsOk() &&
        (m_bitmap.GetWidth() > clipedit::kMaxShownImageSide || m_bitmap.GetHeight() > clipedit::kMaxShownImageSide))
        m_bitmap = wxBitmap();
    m_bitmapCtrl = new wxStaticBitmap(m_imagePanel, ID_BITMAP, wxNullBitmap);
    inner->Add(m_bitmapCtrl, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 20);

    // Runs the same path as a click for the first display. The handler reads the check box and
    // uses the bitmap control, so both must be ready by now.
    wxCommandEvent once(wxEVT_CHECKBOX, ID_ACTUAL_SIZE);
    once.SetInt(actual ? 1 : 0);
    OnActualSize(once);
}

void EditClipDlg::ShowBitmapAtActualSize()
{
    m_imagePanel->ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
    m_bitmapCtrl->SetBitmap(m_bitmap.IsOk() ? m_bitmap : wxNullBitmap);
    // The check box and the borders scroll together with the image, so the height gets extra room:
    // 800 by 600 at scale 1.5 gives 800 by 750.
    if (m_bitmap.IsOk())
        m_imagePanel->SetVirtualSize(m_bitmap.GetWidth(),
                                     m_bitmap.GetHeight() + int(100 * GetMainFrameScaleFactor()));
    m_imagePanel->Layout();
}

void EditClipDlg::OnActualSize(wxCommandEvent&)
{
    const bool actual = m_actualSize->IsChecked();
    if (wxConfigBase* config = wxConfigBase::Get())
        config->Write(kActualSizeKey, actual);
    if (actual) {
        ShowBitmapAtActualSize();
    } else {
        m_imagePanel->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
        FitImage();
    }
}

// Does nothing without an image or at actual size, so a call queued by OnSize has no effect if the
// box was ticked meanwhile.
void EditClipDlg::FitImage()
{
    if (!m_actualSize || m_actualSize->IsChecked() || !m_bitmap.IsOk())
        return;
    const wxSize client = m_imagePanel->GetClientSize();
    const double scale = GetMainFrameScaleFactor();
    // Height kept back for a scroll bar and the check box. With a client area of 600 by 500,
    // scroll bars of 17 and scale 1, the image gets 583 by 433.
    const int reserve = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this) + int(50 * scale);
    const clipedit::Size free{client.x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), client.y - reserve};
    const clipedit::Size shown = clipedit::FitImage({m_bitmap.GetWidth(), m_bitmap.GetHeight()}, free);
    if (shown.width == m_bitmap.GetWidth() && shown.height == m_bitmap.GetHeight()) {
        m_bitmapCtrl->SetBitmap(m_bitmap);
    } else if (shown.width > 0 && shown.height > 0) {
        // Scaled from the original in m_bitmap, not from the picture now shown, so repeated
        // resizing does not add up losses. With no room left, the branch below shows nothing.
        const wxImage scaled = m_bitmap.ConvertToImage().Scale(shown.width, shown.height, wxIMAGE_QUALITY_HIGH);
        m_bitmapCtrl->SetBitmap(wxBitmap(scaled));
    } else {
        m_bitmapCtrl->SetBitmap(wxNullBitmap);
    }
    // A virtual size equal to the client area leaves nothing to scroll.
    m_imagePanel->SetVirtualSize(client);
    m_panel->Layout();
    m_imagePanel->Layout();
}

// Size events can come before the image view exists, and for clips that have none, hence the
// check. Fitting is put off with CallAfter because the panel gets its new size only when the
// skipped event has been handled.
void EditClipDlg::OnSize(wxSizeEvent& event)
{
    if (m_actualSize) {
        if (m_actualSize->IsChecked())
            m_imagePanel->Refresh();
        else
            CallAfter([this] { FitImage(); });
    }
    event.Skip();
}

// The labels stay empty when the database is not open; the last argument says whether the clip has
// an editable text.
void EditClipDlg::CreateInfoPanel()
{
    MyDataProvider* provider = m_links.provider ? m_links.provider() : nullptr;
    const wxString labels = provider && provider->IsOpen() ? provider->GetClipTags(m_clipId) : wxString();
    m_info->SetValue(clipedit::InfoText(*m_clip, labels, m_plain || m_rich));
}

int EditClipDlg::InfoWidthNeeded() const
{
    int widest = 0;
    const wxString text = m_info->GetValue();
    // The zero character turns off wxSplit's escaping; with its default, a backslash before a line
    // end would join two lines.
    for (const wxString& line : wxSplit(text, '\n', '\0'))
        widest = std::max(widest, m_info->GetTextExtent(line).x);
    const int control = m_info->GetSizeFromTextSize(widest).x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_info);
    // The panel's borders on both sides of the information.
    const int need = ClientToWindowSize(wxSize(control + 2 * 14, 1)).x;
    const wxWindow* near = GetParent() ? GetParent() : this;
    // Capped at the work area of the screen the parent is on, so a very long line does not make
    // the window wider than the screen.
    return std::min(need, WorkAreaAt(near->GetScreenRect().GetPosition()).width);
}

void EditClipDlg::CreateMenu()
{
    auto* bar = new wxMenuBar;
    auto* menu = new wxMenu;
    // The shortcuts named here and below are also handled by the constructor's key hook, so a
    // change must be made in both places.
    AppendIconItem(menu, ID_SAVE, "&" + _("Save") + "\tCtrl+Enter", "save", MenuStyle(), true);
    AppendIconItem(menu, ID_SAVE_PLAIN, _("Save as plain text") + "\tCtrl+Shift+Enter", "save_text", MenuStyle());
    menu->Append(ID_SAVE_TITLE, _("Save title") + "\tCtrl+Alt+Enter");
    menu->AppendSeparator();
    AppendIconItem(menu, ID_CLOSE, "&" + _("Close") + "\tEsc", "close", MenuStyle());
    bar->Append(menu, "&" + _("Clip"));
    SetMenuBar(bar);
    ApplyThemeToMenuBar(this);
}

// Sets the icons again with the current menu style. The ids and icon names repeat those of
// CreateMenu and must be kept the same; the title item has no icon.
void EditClipDlg::UpdateToolbarIcons()
{
    if (wxMenuBar* bar = GetMenuBar())
        SetMenuIconsById(bar->GetMenu(0), MenuStyle(),
                         {{ID_SAVE, "save", false, true}, {ID_SAVE_PLAIN, "save_text", false, false},
                          {ID_CLOSE, "close", false, false}});
}

// The rich editor comes first, and crlf matters only for it. Image and read-only clips give an
// empty text, so for them only the title can count as edited.
wxString EditClipDlg::GetEditorText(bool crlf) const
{
    if (m_rich)
        return m_rich->GetText(crlf);
    if (m_plain)
        return m_plain->GetValue();
    return {};
}

// wxWidgets sends these update events again and again while idle, so the menu item and the button
// follow the typing without a handler for text changes.
void EditClipDlg::OnUpdateSave(wxUpdateUIEvent& event)
{
    event.Enable(clipedit::SaveEnabled(m_plain || m_rich, GetEditorText(false), m_title->GetValue()));
}

void EditClipDlg::OnUpdateSavePlainText(wxUpdateUIEvent& event)
{
    event.Enable(clipedit::SavePlainEnabled(m_rich != nullptr, GetEditorText(false), m_title->GetValue()));
}

void EditClipDlg::OnUpdateSaveTitle(wxUpdateUIEvent& event)
{
    event.Enable(clipedit::SaveTitleEnabled(m_title->GetValue()));
}

wxString EditClipDlg::RowFingerprint(MyDataProvider& provider) const
{
    // Ids move with the clips (a move swaps the rows' contents) and a freed
    // id can come back, so the row is recognised by what it holds.
    wxSQLite3::Database* db = provider.GetDatabase();
    // An empty result stands for a closed database, a missing row or a failed query. A row that
    // was found cannot give it, because the separators are there even when the columns are empty.
    if (!db || !db->IsOpen())
        return {};
    try {
        wxSQLite3::Statement st =
            db->PrepareStatement("SELECT created, datasize, appname, description FROM log WHERE id = ?;");
        st.Bind(1, m_clipId);
        wxSQLite3::ResultSet row = st.ExecuteQuery();
        if (!row.NextRow())
            return {};
        // The separator keeps neighbouring columns apart: without it, "12" and "3" would read the
        // same as "1" and "23".
        return row.GetString(0) + "\x1f" + row.GetString(1) + "\x1f" + row.GetString(2) + "\x1f" + row.GetString(3);
    } catch (const wxSQLite3::Exception&) {
        return {};
    }
}

// The check for empty is needed: if the row could be read neither at opening nor now, two empty
// fingerprints would be equal and pass for a match.
bool EditClipDlg::StillTheSameClip(MyDataProvider& provider) const
{
    const wxString now = RowFingerprint(provider);
    return !now.empty() && now == m_fingerprint;
}

// Writes the edited text as the clip's new content. On false the window stays open with the edits
// in it; on true it is already on its way out, so the fingerprint need not be renewed.
bool EditClipDlg::Store(int type, const wxString& text, bool keepRtf)
{
    MyDataProvider* provider = m_links.provider ? m_links.provider() : nullptr;
    if (!provider || !provider->IsOpen() || !StillTheSameClip(*provider)) {
        ShowError(_("This clip was deleted or moved in the history after the editor opened it, so the editor "
                    "cannot save it. Copy what you need before you close the editor."));
        return false;
    }
    // Built on a copy, so that a refused or failed store leaves the editor's
    // clip as it was.
    auto edited = std::make_shared<MCContentData>(*m_clip);
    edited->type = type;
    edited->title = clipedit::TitleForSave(m_autoTitle, m_title->GetValue(), text);
    edited->description = text;
    // The old formats go, since they still hold the content from before the edit. What remains is
    // the Unicode text and, when asked for, RTF taken from the editor.
    edited->formats.clear();
    edited->AddTextFormat(text, CF_UNICODETEXT);
    if (keepRtf && m_rich && m_rich->GetRichEditor()) {
        const std::string rtf = StreamOutRTF(*m_rich->GetRichEditor(), false).utf8_string();
        edited->AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatRtf), rtf.data(), rtf.size()));
    }
    if (!provider->UpdateDataForEditClip(edited))
        return false;
    *m_clip = *edited;
    // Waiting for another program's lock, the list shows the edit once it
    // is made (the notice above it says so meanwhile).
    if (provider->ChangesWaitForFile()) {
        Destroy();
        return true;
    }
    // The list is told only after the copy went into m_clip, so it gets the title as stored, which
    // TitleForSave may have made different from the box.
    if (m_links.rowTitleChanged)
        m_links.rowTitleChanged(m_clipId, m_clip->title);
    if (m_links.rowTypeChanged)
        m_links.rowTypeChanged(m_clipId, m_clip->type);
    // Destroy puts off deleting a top-level window until idle time, so the method can still return
    // normally.
    Destroy();
    return true;
}

// Image and read-only clips have only a title to save. The stored type follows the editor, not the
// clip: an HTML clip in the rich editor becomes RTF, in the plain one text.
bool EditClipDlg::Save()
{
    if (!m_plain && !m_rich)
        return SaveTitle();
    const wxString text = GetEditorText(true);
    return Store(m_rich ? ClipTypeRtf : ClipTypeText, text, m_rich != nullptr);
}

// Only the rich editor has formatting to drop. Elsewhere it returns false without a message and
// leaves the window open.
bool EditClipDlg::SavePlainText()
{
    if (!m_rich)
        return false;
    return Store(ClipTypeText, GetEditorText(true), false);
}

// Stores the title as typed, without TitleForSave, but under the same condition as Store: the row
// must still hold the clip that was opened.
bool EditClipDlg::SaveTitle()
{
    MyDataProvider* provider = m_links.provider ? m_links.provider() : nullptr;
    if (!provider || !provider->IsOpen() || !StillTheSameClip(*provider)) {
        ShowError(_("This clip was deleted or moved in the history after the editor opened it, so the editor "
                    "cannot save it. Copy what you need before you close the editor."));
        return false;
    }
    const wxString title = m_title->GetValue();
    if (!provider->SetClipTitle(m_clipId, title))
        return false;
    m_clip->title = title;
    if (provider->ChangesWaitForFile()) {
        Destroy();
        return true;
    }
    if (m_links.rowTitleChanged)
        m_links.rowTitleChanged(m_clipId, title);
    Destroy();
    return true;
}

void EditClipDlg::OnSave(wxCommandEvent&)
{
    Save();
}

void EditClipDlg::OnSavePlainText(wxCommandEvent&)
{
    SavePlainText();
}

void EditClipDlg::OnSaveTitle(wxCommandEvent&)
{
    SaveTitle();
}

// Compares in the same form, without CRLF, that the constructor recorded; mixing the two forms
// would report edits in an unchanged text of several lines.
bool EditClipDlg::HasUnsavedEdits() const
{
    return GetEditorText(false) != m_openedText || (m_title && m_title->GetValue() != m_openedTitle);
}

// Returns false when the user chooses to keep editing. With no ConfirmDiscard set, the window
// closes without a question.
bool EditClipDlg::CloseAsked()
{
    if (HasUnsavedEdits() && ConfirmDiscard && !ConfirmDiscard())
        return false;
    Destroy();
    return true;
}

void EditClipDlg::OnClose(wxCommandEvent&)
{
    CloseAsked();
}

// A close that cannot be vetoed destroys the window unasked, since a refusal would have no effect.
// Otherwise the veto tells the sender that the window stays.
void EditClipDlg::OnCloseWindow(wxCloseEvent& event)
{
    // The window manager's close (Alt+F4, the close box) asks as Cancel does.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    if (!CloseAsked())
        event.Veto();
}
