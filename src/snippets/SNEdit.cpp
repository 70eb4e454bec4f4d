/*
 * Edits one text or RTF snippet in two stages. Create builds the frame with the title, two empty
 * groups and the buttons; LoadSnippet then binds the item, and LoadContent looks at the stored
 * data to decide whether a rich or a plain editor is made. Until LoadSnippet has run with an item,
 * the editor, the preview and the menus do not exist. m_rich says what the item is and
 * m_richEditor what the window shows, and the two may differ. TakeEdits carries the edits back
 * into the item, except where KeepsStoredContent says that the stored data must survive.
 */
#include "snippets/SNEdit.h"

#include "core/options/LiveOptions.h"
#include "core/rtf/RtfEditorLimits.h"
#include "core/rtf/RtfReader.h"
#include "core/snippets/DocumentMacroText.h"
#include "core/snippets/SnippetMacros.h"
#include "core/theme/UiTheme.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/GuiHelpers.h"
#include "kit/MenuIcons.h"
#include "kit/MyRTFCtrl.h"
#include "kit/RichTextRtf.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "snippets/ExTimeDlg.h"
#include "snippets/SNFrame.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <ctime>

wxIMPLEMENT_DYNAMIC_CLASS(SNEdit, wxFrame);

// Save and Close arrive as buttons and as menu commands, the latter also through their shortcuts,
// and share one handler each. A macro command has to lie between kMacroFirst and kMacroLast to
// reach OnInsertMacro.
wxBEGIN_EVENT_TABLE(SNEdit, wxFrame)
    EVT_BUTTON(wxID_CANCEL, SNEdit::OnCloseClick)
    EVT_BUTTON(wxID_SAVE, SNEdit::OnSaveClick)
    EVT_CHECKBOX(SNEdit::ID_INVERT, SNEdit::OnInvertBackgroundClick)
    EVT_MENU_RANGE(snedit::kMacroFirst, snedit::kMacroLast, SNEdit::OnInsertMacro)
    EVT_MENU(wxID_CANCEL, SNEdit::OnCloseClick)
    EVT_MENU(wxID_SAVE, SNEdit::OnSaveClick)
    EVT_UPDATE_UI(wxID_SAVE, SNEdit::OnUpdateSave)
wxEND_EVENT_TABLE()

namespace {

// One setting for all snippet windows; it is not stored with the item.
constexpr const char* kInvertKey = "/Options/RTFInvertBackgroundForSnippets";
constexpr const char* kHelpLink = "https://example.org/help/snippets";

// Rounds to the nearest whole pixel, halves away from zero: at a factor of 1.25, 600 gives 750 and
// 250 gives 313 (from 312.5).
int Scaled(int n)
{
    return int(std::lround(n * GetMainFrameScaleFactor()));
}

wxString LocaleForExTime()
{
    const wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read("/Macros/LocateForExTime", wxString()) : wxString();
}

} // namespace

SNEdit::SNEdit() = default;

SNEdit::SNEdit(bool rich, wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
               const wxSize& size, long style)
{
    Create(rich, parent, id, title, pos, size, style);
}

// Both flags start with the item's kind; CreateEditor may later lower m_richEditor, while m_rich
// stays.
bool SNEdit::Create(bool rich, wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                    const wxSize& size, long style)
{
    m_rich = rich;
    m_richEditor = rich;
    CreateFrame(parent, id, title, pos, style);
    CreateControls();
    PlaceFrame(size, rich);
    return true;
}

void SNEdit::CreateControls()
{
    const UiTheme& theme = GetUiTheme();
    auto* sizer = CreatePanelAndTitle(ID_PANEL, ID_TITLE);

    m_textGroup = new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_ANY, _("Text"), wxDefaultPosition,
                                                       wxDefaultSize, 0, "groupBox"),
                                       wxVERTICAL);
    // The editor takes two thirds of the room, the preview the rest.
    sizer->Add(m_textGroup, 2, wxEXPAND | wxALL, 10);
    // Takes no room while hidden; SetNotice shows it.
    m_notice = new wxStaticText(m_textGroup->GetStaticBox(), wxID_ANY, wxString());
    m_notice->SetForegroundColour(ToWx(theme.SecondaryText));
    m_notice->Hide();
    m_textGroup->Add(m_notice, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 15);

    auto* previewGroup = new wxStaticBoxSizer(new wxStaticBox(m_panel, wxID_STATIC, _("Preview"), wxDefaultPosition,
                                                              wxDefaultSize, 0, "groupBox"),
                                              wxVERTICAL);
    // CreateEditor finds this group again by its position in the panel's sizer, so adding or
    // moving an item ahead of it means changing the index there.
    sizer->Add(previewGroup, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxStdDialogButtonSizer;
    auto* cancel = new wxButton(m_panel, wxID_CANCEL, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    auto* save = new wxButton(m_panel, wxID_SAVE, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    save->SetDefault();
    buttons->SetCancelButton(cancel);
    buttons->SetAffirmativeButton(save);
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    (void)previewGroup;
}

// The editor is made once the content is known: the plain editor takes
// what the rich one could not load without freezing.
void SNEdit::CreateEditor(bool richEditor)
{
    // From here on this flag tells which control exists, whatever kind the item is.
    m_richEditor = richEditor;
    wxWindow* box = m_textGroup->GetStaticBox();
    m_editor = new MyRTFCtrl();
    m_editor->Create(richEditor, box, ID_EDITOR, wxDefaultPosition, wxSize(Scaled(600), Scaled(250)),
                     wxTAB_TRAVERSAL);
    // The creation size is only a wish: as a minimum it left the preview a
    // single line at the window's minimum height.
    m_editor->SetMinSize(wxSize(-1, Scaled(100)));
    m_textGroup->Add(m_editor, 1, wxEXPAND | wxALL, 15);
    // Plain editors get no switch, so m_invert stays null for them and its users test it.
    if (richEditor) {
        m_invert = new wxCheckBox(box, ID_INVERT, _("Invert RTF background"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "check");
        m_textGroup->Add(m_invert, 0, wxALL | wxALIGN_RIGHT, 15);
    }
    // Taken before any inversion, as this is the colour InvertRTFBackground returns to when
    // switched off.
    if (m_editor->GetEditor())
        m_initialBackground = m_editor->GetEditor()->GetBackgroundColour();

    // The preview group is the third child sizer of the panel.
    wxSizer* panelSizer = m_panel->GetSizer();
    // The index counts from zero and the cast is unchecked: the item there must be the preview's
    // static box sizer.
    auto* previewGroup = static_cast<wxStaticBoxSizer*>(panelSizer->GetItem(size_t(3))->GetSizer());
    m_preview = new MyRTFCtrl();
    m_preview->Create(richEditor ? 3 : 0, previewGroup->GetStaticBox(), ID_PREVIEW, wxDefaultPosition,
                      wxSize(Scaled(600), Scaled(150)), wxTAB_TRAVERSAL);
    if (wxTextEntryBase* text = m_preview->GetEditorText())
        text->SetEditable(false);
    m_preview->SetMinSize(wxSize(-1, PreviewLeastHeight(m_preview)));
    previewGroup->Add(m_preview, 1, wxEXPAND | wxALL, 15);
}

// An empty text hides the notice. The layout is not redone here; LoadSnippet does that at its end.
void SNEdit::SetNotice(const wxString& text)
{
    m_notice->SetLabel(text);
    m_notice->Show(!text.empty());
}

// The window's own notice goes before the one of the editor panel.
wxString SNEdit::GetNotice() const
{
    if (m_notice && m_notice->IsShown())
        return m_notice->GetLabel();
    return m_editor ? m_editor->GetNotice() : wxString();
}

// Content is kept when it was refused, damaged or too large for the control. An RTF item in the
// plain editor is kept as long as its text equals the loaded one: with "abc" loaded, typing "d"
// gives up the stored formatting, and deleting it again before saving keeps it.
bool SNEdit::KeepsStoredContent() const
{
    if (m_keepData || (m_editor && m_editor->IsTooLarge()))
        return true;
    return m_plainPath && m_editor && m_editor->GetText(false) == m_plainAtLoad;
}

void SNEdit::LoadSnippet(const SNDataPtr& item, SNFrame* owner, bool justAdded)
{
    BindItem(item, owner, justAdded);
    // Without an item the window stays without editor, preview and menus.
    if (!item)
        return;
    m_title->SetValue(item->name);
    m_title->SetFocus();
    m_title->SetInsertionPoint(0);
    LoadContent(justAdded);
    // The title had the focus first, so its caret stands at the start when the user goes back to
    // it.
    if (m_editor->GetEditor())
        m_editor->GetEditor()->SetFocus();
    // Setting the check box from code raises no event, so the background has to be inverted by a
    // direct call.
    if (m_invert) {
        const wxConfigBase* config = wxConfigBase::Get(false);
        const bool invert = config && config->ReadBool(kInvertKey, false);
        m_invert->SetValue(invert);
        if (invert)
            InvertRTFBackground(true);
    }
    UpdatePreview();
    CreateMenus();
    // At a large interface scale the least heights of the texts ask for
    // more than the window's least size, within the room every window
    // keeps inside the screen's work area.
    const wxRect area = RoomOf(GetParent() ? GetParent() : this);
    const wxSize need = LimitSizeToArea(ClientToWindowSize(GetSizer()->GetMinSize()), area);
    // IncTo takes the larger value of each dimension: a least size of 400 x 300 and a need of 350
    // x 500 give 400 x 500. The window itself is touched only when its least size grows.
    wxSize least = GetMinSize();
    least.IncTo(need);
    if (least != GetMinSize()) {
        SetMinSize(least);
        wxSize size = GetSize();
        size.IncTo(least);
        SetSize(size);
        // Growing leaves the top left corner in place, which can push the other edges out of the
        // area.
        Move(KeepInsideArea(GetPosition(), size, area));
    }
    // The editor, the preview and perhaps a notice were added after the panel was first built.
    m_panel->Layout();
}

// Each path calls CreateEditor exactly once before it uses m_editor, and LoadSnippet relies on the
// editor being there afterwards. Where the data cannot be shown in full, m_keepData or m_plainPath
// is set so that a later save does not replace it with what the editor happens to hold.
void SNEdit::LoadContent(bool justAdded)
{
    const wxString data = m_item->data;
    if (justAdded && data.empty()) {
        // Only a new item takes the clipboard; an existing empty one stays empty.
        snedit::ClipboardFill fill;
        // Without an owner or clipboard content `fill` keeps its defaults, and the item goes on
        // with those.
        if (SNFrame* owner = Owner())
            if (const MCContentDataBasePtr clip = owner->ReadClipboardForEditor(!m_rich))
                fill = snedit::FillFromClipboard(m_rich, *clip);
        // Only plain text headed for the rich editor is measured here, before the editor is made,
        // because the result decides which one is made.
        bool richFits = true;
        if (m_rich && !fill.rich)
            richFits = rtf::Fits(rtf::MeasureForEditor(fill.value), rtf::kRichEditorLimits);
        // An RTF item whose text is over the limits gets the plain editor. m_plainAtLoad stays
        // empty on this path, so a filled text counts as changed and TakeEdits stores it.
        CreateEditor(m_rich && richFits);
        m_plainPath = m_rich && !richFits;
        if (fill.rich)
            m_editor->SetText(fill.value);
        else if (m_richEditor && m_editor->GetRichEditor())
            LoadDocument(*m_editor->GetRichEditor(), DocumentFromPlainText(fill.value));
        else
            m_editor->SetText(fill.value);
        // Selected as a whole, so that typing replaces the text taken from the clipboard.
        if (m_editor->GetEditorText())
            m_editor->GetEditorText()->SelectAll();
        // The fill goes into the item and to the provider at once, before the user saves.
        TakeEdits();
        if (SNFrame* owner = Owner(); owner && owner->GetProvider())
            owner->GetProvider()->SaveSnippetData(m_item);
        return;
    }
    if (!m_rich) {
        CreateEditor(false);
        // A refused text leaves the editor without the stored content, so saving must not write
        // the editor's text back.
        if (!data.empty() && !m_editor->SetText(data))
            m_keepData = true;
        return;
    }
    // The rich editor is made in every case but TooLarge, which is the one that falls back to
    // plain text.
    switch (snedit::ClassifyRtfData(data)) {
    case snedit::RtfLoad::Empty:
        CreateEditor(true);
        break;
    case snedit::RtfLoad::Rich:
        CreateEditor(true);
        m_editor->SetText(data);
        break;
    case snedit::RtfLoad::Plain:
        CreateEditor(true);
        // Plain text stored in an RTF item becomes a document and is written as RTF on the next
        // save. If it exceeds the limits, the editor stays empty and the stored text is kept.
        if (m_editor->GetRichEditor() && rtf::Fits(rtf::MeasureForEditor(data), rtf::kRichEditorLimits)) {
            LoadDocument(*m_editor->GetRichEditor(), DocumentFromPlainText(data));
        } else {
            m_editor->SetText(wxString());
            m_keepData = true;
        }
        break;
    case snedit::RtfLoad::TooLarge: {
        CreateEditor(false);
        m_plainPath = true;
        const rtf::ReadResult read = rtf::Read(rtf::BytesFromText(data));
        // Remembered for KeepsStoredContent, which compares it with the editor's text to see
        // whether the user changed anything.
        m_plainAtLoad = read.doc.PlainText();
        if (!m_editor->SetText(m_plainAtLoad))
            m_keepData = true;
        else
            SetNotice(_("This snippet is too large for the formatting editor: it is shown as plain text. "
                        "Its formatting is kept unless you change the text."));
        break;
    }
    case snedit::RtfLoad::Damaged: {
        CreateEditor(true);
        // Set before reading and whatever the reader returns: the document shown may lack the end
        // of the stored one and must not replace it.
        m_keepData = true;
        const rtf::ReadResult read = rtf::Read(rtf::BytesFromText(data));
        // If even the readable part is over the limits, the editor stays empty.
        if (m_editor->GetRichEditor() && rtf::Fits(rtf::MeasureForEditor(read.doc), rtf::kRichEditorLimits))
            LoadDocument(*m_editor->GetRichEditor(), read.doc);
        if (m_editor->GetEditorText())
            m_editor->GetEditorText()->SetEditable(false);
        SetNotice(_("The formatting of this snippet could not be read to its end. It is shown read-only as far as "
                    "it reads and stays stored as it is; the title can still be changed."));
        break;
    }
    }
}

// The title is taken in any case, the content only if it may be replaced. Data and description are
// written together, so kept data also keeps its description.
void SNEdit::TakeEdits()
{
    m_item->name = m_title->GetValue();
    if (KeepsStoredContent())
        return;
    // The test is for the editor and not for the item: an RTF item changed in the plain editor is
    // stored as plain text.
    if (m_richEditor && m_editor->GetRichEditor())
        m_item->data = StreamOutRTF(*m_editor->GetRichEditor(), false);
    else
        m_item->data = m_editor->GetText(false);
    m_item->description = m_editor->GetText(true);
    // Turns the line breaks of the description into CR LF pairs: "a\nb" becomes "a\r\nb".
    if (m_plainPath)
        m_item->description.Replace("\n", "\r\n");
}

// Macros are expanded in a separate text, so the editor and the item keep them unexpanded.
void SNEdit::UpdatePreview()
{
    if (!m_preview || !m_editor)
        return;
    SNFrame* owner = Owner();
    const MacroEnvironment env = owner ? owner->EditorMacroEnvironment() : MacroEnvironment::Process();
    if (m_richEditor && m_editor->GetRichEditor() && m_preview->GetRichEditor()) {
        DocumentMacroText text(SaveDocument(*m_editor->GetRichEditor(), false));
        ExpandMacros(text, env);
        // Measured after the expansion, since a macro can bring in far more text than the snippet
        // holds. A document over the limits leaves the preview empty.
        if (rtf::Fits(rtf::MeasureForEditor(text.Document()), rtf::kRichEditorLimits))
            LoadDocument(*m_preview->GetRichEditor(), text.Document());
        else
            m_preview->GetRichEditor()->Clear();
        return;
    }
    StringMacroText text(m_editor->GetText(false));
    ExpandMacros(text, env);
    m_preview->SetText(text.GetText());
}

// The positions in the bar matter: UpdateMenuIcons expects the clip menu at 0 and the macro menu
// at 1.
void SNEdit::CreateMenus()
{
    const int style = MenuStyle();
    auto* bar = new wxMenuBar;
    auto* clip = new wxMenu;
    AppendIconItem(clip, wxID_SAVE, "&" + _("Save") + "\tCtrl+Enter", "save", style, true);
    AppendIconItem(clip, wxID_CANCEL, "&" + _("Close") + "\tEsc", "close", style);
    bar->Append(clip, "&" + _("Clip"));

    // Read once, so the examples in the menu agree with each other. They show the moment the menu
    // was made and do not move on.
    const std::time_t now = std::time(nullptr);
    const wxString locale = LocaleForExTime();
    auto example = [&](int id) { return FormatExTime(snedit::ExampleFormatFor(id), locale, now); };
    auto* macro = new wxMenu;
    auto* dateTime = new wxMenu;
    dateTime->Append(snedit::kMacroDate, "DATE : " + example(snedit::kMacroDate));
    dateTime->Append(snedit::kMacroTime, "TIME : " + example(snedit::kMacroTime));
    for (int id : {snedit::kMacroExTimeHm, snedit::kMacroExTimeC, snedit::kMacroExTimeLongDate,
                   snedit::kMacroExTimeLongC, snedit::kMacroExTimeWeekday})
        dateTime->Append(id, "EXTIME : " + example(id));
    dateTime->Append(snedit::kMacroExTimeCustom, "EXTIME : " + _("Custom format..."));
    AppendIconSubMenu(macro, dateTime, _("Date and Time"), "date_time", style);
    auto* clipText = new wxMenu;
    clipText->Append(snedit::kMacroClipText, "CLIPTEXT : " + _("Text from clipboard"));
    clipText->Append(snedit::kMacroClipTextAge, "CLIPTEXT x : " + _("Text from clipboard history (from the end)"));
    clipText->Append(snedit::kMacroClipTextId, "CLIPTEXT = id : " + _("Text from clipboard history (by id)"));
    AppendIconSubMenu(macro, clipText, "CLIPTEXT", "plain_paste", style);
    macro->AppendSeparator();
    macro->Append(snedit::kMacroRandom, "RANDOM min, max : " + _("Random number"));
    macro->Append(snedit::kMacroEnvVar, "ENVVAR name : " + _("Environment variable"));
    macro->Append(snedit::kMacroRemark, "REMARK note : " + _("Just a comment"));
    macro->AppendSeparator();
    AppendIconItem(macro, snedit::kMacroHelp, _("&Help") + "\tF1", "help", style, true);
    AppendIconItem(macro, snedit::kMacroTest, _("Test") + "\tCtrl+T", "test", style);
    bar->Append(macro, "&" + _("Macro"));
    SetMenuBar(bar);
    ApplyThemeToMenuBar(this);
}

void SNEdit::UpdateMenuIcons()
{
    wxMenuBar* bar = GetMenuBar();
    // Can be called before CreateMenus has run; there is nothing to update then.
    if (!bar || bar->GetMenuCount() < 2)
        return;
    const int style = MenuStyle();
    SetMenuIconsById(bar->GetMenu(0), style, {{wxID_SAVE, "save", false, true}, {wxID_CANCEL, "close", false, false}});
    // The icon names have to match those in CreateMenus. The two submenus have no id of their own,
    // so each is named by its first item, with the third value true.
    SetMenuIconsById(bar->GetMenu(1), style,
                     {{snedit::kMacroDate, "date_time", true, false},
                      {snedit::kMacroClipText, "plain_paste", true, false},
                      {snedit::kMacroHelp, "help", false, true},
                      {snedit::kMacroTest, "test", false, false}});
}

void SNEdit::OnInsertMacro(wxCommandEvent& event)
{
    InsertMacro(event.GetId());
}

// Test and Help come through the same id range but insert nothing, so they are dealt with first.
void SNEdit::InsertMacro(int id)
{
    if (id == snedit::kMacroTest) {
        UpdatePreview();
        return;
    }
    if (id == snedit::kMacroHelp) {
        wxLaunchDefaultBrowser(kHelpLink, wxBROWSER_NEW_WINDOW);
        return;
    }
    wxString text;
    if (id == snedit::kMacroExTimeCustom) {
        ExTimeDlg dialog(this, 10000, wxString(), wxDefaultPosition, wxSize(600, 600),
                         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
        const int result = RunExTimeDialog ? RunExTimeDialog(dialog) : dialog.ShowModal();
        // Any result other than wxID_CANCEL counts as consent. The format "%H:%M" then gives
        // "{{EXTIME %H:%M }}".
        if (result == wxID_CANCEL)
            return;
        text = ExTimeDlg::MacroFor(dialog.FormatText()->GetValue());
    } else if (const std::optional<wxString> macro = snedit::MacroTextFor(id)) {
        text = *macro;
    } else {
        return;
    }
    wxTextEntryBase* entry = m_editor ? m_editor->GetEditorText() : nullptr;
    // A damaged document is shown read-only and must not take a macro from the menu either.
    if (!entry || !entry->IsEditable())
        return;
    long from = 0, to = 0;
    entry->GetSelection(&from, &to);
    // Selected text is replaced by the macro.
    entry->Replace(from, to, text);
    m_editor->GetEditor()->SetFocus();
}

// Picks the opposite of the theme: light grey when it is dark, dark grey when it is light. Editor
// and preview change together; the choice is not stored here, so LoadSnippet can call this without
// writing to the configuration.
void SNEdit::InvertRTFBackground(bool on)
{
    wxColour colour = m_initialBackground;
    if (on)
        colour = GetUiTheme().dark ? wxColour(240, 240, 240) : wxColour(32, 32, 32);
    for (MyRTFCtrl* panel : {m_editor, m_preview}) {
        if (panel && panel->GetEditor()) {
            panel->GetEditor()->SetBackgroundColour(colour);
            panel->GetEditor()->Refresh(true);
        }
    }
}

void SNEdit::OnInvertBackgroundClick(wxCommandEvent&)
{
    const bool on = m_invert && m_invert->GetValue();
    // Stored for windows opened later, which read it in LoadSnippet; without a configuration the
    // switch still works for this window.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        config->Write(kInvertKey, on);
    InvertRTFBackground(on);
}
