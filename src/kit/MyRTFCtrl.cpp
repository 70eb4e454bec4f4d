/*
 * Wraps one text editor, rich or plain, in a panel, with an optional formatting toolbar above a
 * rich one. Text given to the panel is parsed, measured against the editor's limits and then
 * either loaded or refused; a refused text is held aside and a notice stands above an empty,
 * read-only editor. Tool clicks, box entries and shortcut keys meet in one command routine, which
 * changes the selection or the style of the next typing. The toolbar never keeps a format of its
 * own: after a command, and shortly after editor events, it is rebuilt from the format read at the
 * selection or caret. Create must run before the other methods have an editor to work on.
 */
#include "kit/MyRTFCtrl.h"

#include "kit/RichTextRtf.h"
#include "core/rtf/RtfEditorLimits.h"
#include "core/rtf/RtfReader.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentIcons.h"
#include "kit/RtfPanelTheme.h"
#include "kit/UiThemeSetup.h"

#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/fontenum.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <cmath>

// The class information made here also serves wxDynamicCast in ReadableColour, which recognises
// this panel's editors by the class of their parent.
wxIMPLEMENT_DYNAMIC_CLASS(MyRTFCtrl, wxPanel);

namespace {

// In device-independent pixels; the toolbar's bitmap size and the icon bundles both come from it
// and have to agree.
constexpr int kIconSize = 20;

// One row of the toolbar. A separator row is told by its kind alone; its other values are not
// read.
struct ToolSpec
{
    int id;
    // Marked for translation only; CreateToolBar looks the translation up when it builds the tool.
    const char* label;
    const char* shortcut; // nullptr: none
    int icon; // FluentIconId
    wxItemKind kind;
};

// The rows are in the order shown. The icon numbers of bold, italic and underline (9, 10, 11)
// stand again in EffectIcon, which redraws those tools in another colour, so both places change
// together.
const ToolSpec kTools[] = {
    {MyRTFCtrl::ID_GROW, wxTRANSLATE("Grow font"), nullptr, 32, wxITEM_NORMAL},
    {MyRTFCtrl::ID_SHRINK, wxTRANSLATE("Shrink font"), nullptr, 29, wxITEM_NORMAL},
    {0, nullptr, nullptr, 32, wxITEM_SEPARATOR},
    {MyRTFCtrl::ID_BOLD, wxTRANSLATE("Bold"), "Ctrl+B", 9, wxITEM_CHECK},
    {MyRTFCtrl::ID_ITALIC, wxTRANSLATE("Italic"), "Ctrl+I", 10, wxITEM_CHECK},
    {MyRTFCtrl::ID_UNDERLINE, wxTRANSLATE("Underline"), "Ctrl+U", 11, wxITEM_CHECK},
    {MyRTFCtrl::ID_TEXT_COLOUR, wxTRANSLATE("Text color"), nullptr, 15, wxITEM_NORMAL},
    {MyRTFCtrl::ID_HIGHLIGHT, wxTRANSLATE("Highlight color"), nullptr, 16, wxITEM_NORMAL},
    {0, nullptr, nullptr, 32, wxITEM_SEPARATOR},
    {MyRTFCtrl::ID_ALIGN_LEFT, wxTRANSLATE("Align text left"), "Ctrl+L", 8, wxITEM_CHECK},
    {MyRTFCtrl::ID_CENTER, wxTRANSLATE("Center"), "Ctrl+E", 12, wxITEM_CHECK},
    {MyRTFCtrl::ID_ALIGN_RIGHT, wxTRANSLATE("Align text right"), "Ctrl+R", 13, wxITEM_CHECK},
    {MyRTFCtrl::ID_JUSTIFY, wxTRANSLATE("Justify"), "Ctrl+J", 14, wxITEM_CHECK},
};

// The slot of an effect in m_mixed, or -1 for a tool that has no mixed state.
int EffectIndex(int id)
{
    switch (id) {
    case MyRTFCtrl::ID_BOLD: return 0;
    case MyRTFCtrl::ID_ITALIC: return 1;
    case MyRTFCtrl::ID_UNDERLINE: return 2;
    default: return -1;
    }
}

// Expects one of the three effect ids: any other id falls through to the underline icon.
int EffectIcon(int id)
{
    return id == MyRTFCtrl::ID_BOLD ? 9 : id == MyRTFCtrl::ID_ITALIC ? 10 : 11;
}

wxColour TextColour() { return ToWx(GetUiTheme().Text); }

wxBitmapBundle Icon(int id, const wxColour& colour)
{
    return FluentIcons::Get(id, colour, wxSize(kIconSize, kIconSize));
}

// The faded colour of a mixed effect's icon: half way to the toolbar's background.
wxColour MixedColour()
{
    // Channel by channel in whole numbers: a text value of 30 on a background of 241 gives 271 / 2
    // = 135.
    const wxColour t = TextColour(), s = ToWx(GetUiTheme().SurfaceBackground);
    return wxColour((t.Red() + s.Red()) / 2, (t.Green() + s.Green()) / 2, (t.Blue() + s.Blue()) / 2);
}

// Alignments without a counterpart, the toolkit's default among them, count as left, so a
// paragraph with no alignment set shows as left-aligned.
rtf::Align FromWxAlign(wxTextAttrAlignment a)
{
    switch (a) {
    case wxTEXT_ALIGNMENT_RIGHT: return rtf::Align::Right;
    case wxTEXT_ALIGNMENT_CENTRE: return rtf::Align::Center;
    case wxTEXT_ALIGNMENT_JUSTIFIED: return rtf::Align::Justify;
    default: return rtf::Align::Left;
    }
}

// A highlight is part of the document, but the colour of text without one
// of its own follows the editor's background: white in a dark editor, on a
// yellow highlight. While drawing, such text takes black or white, whichever
// reads on its highlight; the document keeps no colour.
class ReadableHighlightHandler : public wxRichTextDrawingHandler
{
public:
    ReadableHighlightHandler() : wxRichTextDrawingHandler("kestrivon-readable-highlight") {}

    // The test is the whole computation: a run has virtual attributes exactly when a replacement
    // colour comes out for it.
    bool HasVirtualAttributes(wxRichTextObject* obj) const override { return ReadableColour(obj).IsOk(); }

    // The toolkit hands an empty set to fill in, after HasVirtualAttributes.
    bool GetVirtualAttributes(wxRichTextAttr& attr, wxRichTextObject* obj) const override
    {
        const wxColour colour = ReadableColour(obj);
        if (colour.IsOk())
            attr.SetTextColour(colour);
        return true;
    }

    // The handler recolours whole runs only. No part of a run gets attributes of its own, and the
    // text is drawn as stored.
    int GetVirtualSubobjectAttributesCount(wxRichTextObject*) const override { return 0; }
    int GetVirtualSubobjectAttributes(wxRichTextObject*, wxArrayInt&, wxRichTextAttrArray&) const override
    {
        return 0;
    }
    bool HasVirtualText(const wxRichTextPlainText*) const override { return false; }
    bool GetVirtualText(const wxRichTextPlainText*, wxString&) const override { return false; }

private:
    // Black or white for a run on a highlight whose colour (its own or the
    // editor's) reads worse than 4.5:1 on it; invalid for every other run.
    static wxColour ReadableColour(wxRichTextObject* obj)
    {
        // A colour that the document gives, on the run or on its paragraph, is kept even where it
        // reads badly. Runs without a highlight are left out too, as they stand on the editor's
        // own background.
        auto* text = wxDynamicCast(obj, wxRichTextPlainText);
        if (!text || !text->GetAttributes().HasBackgroundColour() || text->GetAttributes().HasTextColour())
            return wxColour();
        const auto* para = wxDynamicCast(text->GetParent(), wxRichTextParagraph);
        if (!para || para->GetAttributes().HasTextColour())
            return wxColour();
        wxRichTextBuffer* buffer = obj->GetBuffer();
        const wxRichTextCtrl* editor = buffer ? buffer->GetRichTextCtrl() : nullptr;
        // Only the editors of this panel; other rich-text controls draw as they are.
        if (!editor || !wxDynamicCast(editor->GetParent(), MyRTFCtrl))
            return wxColour();
        // Merges the styles of buffer and paragraph under the run's own, so the colour found below
        // may come from the basic style and not from the document.
        const wxRichTextAttr combined = para->GetCombinedAttributes(text->GetAttributes(), false);
        const wxColour back = combined.GetBackgroundColour();
        if (!back.IsOk())
            return wxColour();
        // The colour that would be drawn is looked for in three places, from near to far: the
        // merged attributes, the editor's basic style, the control's foreground. If none is valid,
        // black or white is chosen without a comparison.
        wxColour drawn = combined.HasTextColour() ? combined.GetTextColour() : wxColour();
        if (!drawn.IsOk())
            drawn = editor->GetBasicStyle().GetTextColour();
        if (!drawn.IsOk())
            drawn = editor->GetForegroundColour();
        const ThemeColour b = FromWx(back);
        if (drawn.IsOk() && ContrastRatio(FromWx(drawn), b) >= 4.5)
            return wxColour();
        // The higher contrast wins and a tie goes to black: a yellow highlight gets black text, a
        // navy one white.
        const ThemeColour black(0, 0, 0), white(255, 255, 255);
        return ToWx(ContrastRatio(black, b) >= ContrastRatio(white, b) ? black : white);
    }
};

// The toolkit keeps one list of drawing handlers for all rich-text buffers and owns what is in it.
// The static makes the first panel add the handler and later panels add nothing; a second copy
// would only repeat the work on every run.
void AddReadableHighlightHandler()
{
    static const bool added = [] {
        wxRichTextBuffer::AddDrawingHandler(new ReadableHighlightHandler);
        return true;
    }();
    wxUnusedVar(added);
}

// Values up to 32 are control characters and the space, 0xA0 is the no-break space and 0xFFFC
// stands for an embedded object. None of them shows a text colour, so PickReadableBackground
// leaves them out of its count.
bool IsVisibleChar(wxUniChar ch)
{
    const wxUint32 v = ch.GetValue();
    return v > 32 && v != 0xA0 && v != 0xFFFC && !wxIsspace(ch);
}

} // namespace

// First half of the toolkit's two-step creation: there is no window until Create is called.
MyRTFCtrl::MyRTFCtrl()
{
    Init();
}

void MyRTFCtrl::Init()
{
    m_editor = nullptr;
    m_editorText = nullptr;
    m_richEditor = nullptr;
    m_plainEditor = nullptr;
    m_toolbar = nullptr;
    m_rich = true;
}

// True is mode 1, a rich editor with its toolbar; false is mode 0, the plain editor.
bool MyRTFCtrl::Create(bool rich, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    return Create(rich ? 1 : 0, parent, id, pos, size, style);
}

// Mode 0 makes a plain editor, 1 a rich one with the toolbar, and any other value a rich one
// without it, to which EnsureToolBar can add the toolbar later.
bool MyRTFCtrl::Create(int mode, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
{
    m_rich = mode != 0;
    SetExtraStyle(0);
    wxPanel::Create(parent, id, pos, size, style, "panel");
    // Bound to a range of ids: a tool whose id lies outside these two ends would never reach
    // OnToolbarCommand.
    Bind(wxEVT_TOOL, &MyRTFCtrl::OnToolbarCommand, this, ID_REFRESH, ID_REFRESH_2);
    // A box acts on a choice from its list or on Enter, not on each letter typed. The events rise
    // from the child to the panel, so binding here also covers boxes that EnsureToolBar makes
    // later.
    for (int boxId : {int(ID_SIZE), int(ID_FONT)}) {
        Bind(wxEVT_COMBOBOX, &MyRTFCtrl::OnToolbarCommand, this, boxId);
        Bind(wxEVT_TEXT_ENTER, &MyRTFCtrl::OnToolbarCommand, this, boxId);
    }
    CreateControls(mode);
    return true;
}

void MyRTFCtrl::CreateControls(int mode)
{
    // The sizer must be set before CreateToolBar, which inserts its row into it. The toolbar is
    // made before the editor because the tab order follows the order of creation.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    if (mode == 1)
        CreateToolBar();
    if (m_rich) {
        m_richEditor = new wxRichTextCtrl(this, ID_EDITOR, wxString(), wxDefaultPosition, wxDefaultSize,
                                          wxRE_MULTILINE | wxWANTS_CHARS, wxDefaultValidator, "text");
        // Alignment is part of the base style so that an untouched paragraph
        // reads as left-aligned rather than as "no alignment".
        wxRichTextAttr basic = m_richEditor->GetBasicStyle();
        basic.SetAlignment(wxTEXT_ALIGNMENT_LEFT);
        m_richEditor->SetBasicStyle(basic);
        // Both calls are needed: the handler does the work, but the control consults it only with
        // virtual attributes enabled.
        AddReadableHighlightHandler();
        m_richEditor->EnableVirtualAttributes(true);
        // Text without a background attribute is drawn on the control's own
        // background, which is what mode 2 asks for.
        m_editor = m_richEditor;
        m_editorText = m_richEditor;
    } else {
        m_plainEditor = new wxTextCtrl(this, ID_EDITOR, wxString(), wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE | wxTE_NOHIDESEL, wxDefaultValidator, "text");
        m_editor = m_plainEditor;
        m_editorText = m_plainEditor;
    }
    sizer->Add(m_editor, 1, wxEXPAND);
    // Without a toolbar the formatting events stay unbound too, so the shortcuts of OnEditorKey
    // work only once there is one.
    if (m_toolbar) {
        BindFormattingEvents();
        UpdateToolbar();
    }
}

// Makes the two boxes and the tools as children of the panel and puts them in a row at the top of
// its sizer. Both CreateControls and EnsureToolBar call it, before and after the editor exists.
void MyRTFCtrl::CreateToolBar()
{
    const wxFont font = GetInterfaceFont();
    wxArrayString faces = wxFontEnumerator::GetFacenames();
    faces.Sort();
    // wxTE_PROCESS_ENTER is what makes a box report Enter; without it a typed name or size would
    // never be applied.
    m_fontBox = new wxComboBox(this, ID_FONT, wxString(), wxDefaultPosition, wxDefaultSize, faces,
                               wxCB_DROPDOWN | wxCB_SORT | wxTE_PROCESS_ENTER, wxDefaultValidator, "comboBox");
    wxArrayString sizes;
    for (const char* s : {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
        sizes.Add(s);
    m_sizeBox = new wxComboBox(this, ID_SIZE, wxString(), wxDefaultPosition, wxDefaultSize, sizes,
                               wxCB_DROPDOWN | wxTE_PROCESS_ENTER, wxDefaultValidator, "comboBox");
    struct BoxSpec { wxComboBox* box; int minWidth; wxString tip; };
    for (const BoxSpec& b : {BoxSpec{m_fontBox, 108, _("Font")}, BoxSpec{m_sizeBox, 46, _("Font size")}}) {
        b.box->SetFont(font);
        b.box->SetBackgroundColour(ToWx(GetUiTheme().ControlBackground));
        b.box->SetForegroundColour(TextColour());
        // The widths are those of the text part; GTK's drop-down button, about
        // as wide as the box is high, comes on top.
        b.box->SetMinSize(wxSize(FromDIP(b.minWidth) + b.box->GetBestSize().y, -1));
        rtfpanel::SetToolTip(b.box, b.tip);
    }

    m_toolbar = new wxToolBar(this, ID_TOOLBAR, wxDefaultPosition, wxDefaultSize,
                              wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER | wxTB_NOALIGN, "toolbar");
    m_toolbar->SetBackgroundColour(ToWx(GetUiTheme().SurfaceBackground));
    m_toolbar->SetForegroundColour(TextColour());
    m_toolbar->SetToolSeparation(FromDIP(6));
    m_toolbar->SetMargins(FromDIP(7), FromDIP(12));
    m_toolbar->SetToolBitmapSize(FromDIP(wxSize(kIconSize, kIconSize)));
    for (const ToolSpec& t : kTools) {
        if (t.kind == wxITEM_SEPARATOR) {
            m_toolbar->AddSeparator();
            continue;
        }
        const wxString label = wxGetTranslation(t.label);
        // Gives "Bold (Ctrl+B)" as the tooltip. This only names the key; OnEditorKey acts on it,
        // so a changed shortcut has to be changed there as well.
        const wxString help = t.shortcut ? label + " (" + t.shortcut + ")" : label;
        m_toolbar->AddTool(t.id, label, Icon(t.icon, TextColour()),
                           Icon(t.icon, ToWx(GetUiTheme().DisabledText)), t.kind, help);
    }
    // Tools added before this call appear only through it.
    m_toolbar->Realize();

    // The boxes share a sizer so that they wrap as one: in a narrow panel the tools move to the
    // next row while font and size stay side by side.
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    boxes->Add(m_fontBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(3));
    boxes->Add(m_sizeBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(3));
    auto* wrap = new wxWrapSizer(wxHORIZONTAL);
    wrap->Add(boxes, 0, wxRIGHT, FromDIP(5));
    // A hidden toolbar keeps its room, so HideToolBar and ShowToolBar do not make the editor jump.
    wrap->Add(m_toolbar, 0, wxALIGN_CENTER_VERTICAL | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    // Index 0 keeps the row on top, also when the editor is in the sizer already.
    GetSizer()->Insert(0, wrap, 0, wxEXPAND | wxBOTTOM, FromDIP(4));
}

// Adds the toolbar to a rich editor made without one. Does nothing for a plain editor or when
// there is a toolbar, so the events are not bound twice.
void MyRTFCtrl::EnsureToolBar()
{
    if (!m_rich || m_toolbar)
        return;
    CreateToolBar();
    // Controls made after the editor would follow it in the tab order. Each call places one behind
    // the last, giving font, size, tools, editor.
    m_fontBox->MoveBeforeInTabOrder(m_editor);
    m_sizeBox->MoveAfterInTabOrder(m_fontBox);
    m_toolbar->MoveAfterInTabOrder(m_sizeBox);
    BindFormattingEvents();
    UpdateToolbar();
    Layout();
}

void MyRTFCtrl::BindFormattingEvents()
{
    // Skipping passes the event on to the editor, which still has to handle its own keys and
    // clicks.
    auto schedule = [this](wxEvent& e) {
        ScheduleToolbarUpdate();
        e.Skip();
    };
    m_richEditor->Bind(wxEVT_TEXT, schedule);
    m_richEditor->Bind(wxEVT_RICHTEXT_SELECTION_CHANGED, schedule);
    // The control reports no caret moves; keys and clicks that may move it do.
    m_richEditor->Bind(wxEVT_KEY_UP, schedule);
    m_richEditor->Bind(wxEVT_LEFT_UP, schedule);
    // Handlers bound at run time come before the control's own, so OnEditorKey can take a shortcut
    // away from the editor.
    m_richEditor->Bind(wxEVT_KEY_DOWN, &MyRTFCtrl::OnEditorKey, this);
}

// `redraw` may be null. Otherwise that window is painted at once, before the toolbar appears, and
// not at the next idle moment.
void MyRTFCtrl::ShowToolBar(wxWindow* redraw)
{
    if (!m_toolbar)
        return;
    if (redraw) {
        redraw->Refresh();
        redraw->Update();
    }
    m_toolbar->Show();
    Layout();
}

// Hides the tools alone; the font and size boxes stay visible.
void MyRTFCtrl::HideToolBar()
{
    if (m_toolbar) {
        m_toolbar->Hide();
        Layout();
    }
}

// While a text is refused this returns the text held aside, since the editor itself is empty. For
// a rich document that is its plain text, not its RTF source. `crlf` has an effect in rich mode
// only.
wxString MyRTFCtrl::GetText(bool crlf) const
{
    if (m_tooLarge) {
        wxString text = m_refusedText;
        if (crlf && m_rich)
            text.Replace("\n", "\r\n");
        return text;
    }
    if (!m_rich)
        return m_plainEditor ? m_plainEditor->GetValue() : wxString();
    if (!m_richEditor)
        return wxString();
    wxString text = m_richEditor->GetValue();
    if (crlf)
        text.Replace("\n", "\r\n");
    return text;
}

// Rich mode expects RTF source, plain mode the text itself. False means the text is not in the
// editor: it was too large, or its RTF could not be read completely. Measuring comes before
// loading, so a control never receives more than its limits allow.
bool MyRTFCtrl::SetText(const wxString& text)
{
    if (!m_rich) {
        if (!m_plainEditor)
            return true;
        const rtf::EditorLoad load = rtf::MeasureForEditor(text);
        if (!rtf::Fits(load, rtf::kPlainEditorLimits)) {
            RefuseTooLarge(text, load.characters, load.paragraphs);
            return false;
        }
        ClearTooLarge();
        // SetValue reports a text change to listeners, unlike the ChangeValue with which
        // RefuseTooLarge empties the same control.
        m_plainEditor->SetValue(text);
        return true;
    }
    if (!m_richEditor)
        return false;
    const rtf::ReadResult read = rtf::Read(rtf::BytesFromText(text));
    // Returns before anything is touched: the earlier content, or an earlier refusal with its
    // notice, stays in place.
    if (!read.Complete())
        return false;
    const rtf::EditorLoad load = rtf::MeasureForEditor(read.doc);
    if (!rtf::Fits(load, rtf::kRichEditorLimits)) {
        RefuseTooLarge(read.doc.PlainText(), load.characters, load.paragraphs);
        // The empty, read-only editor stands for the refused document.
        KeepSourceWhileUnchanged(*m_richEditor, rtf::BytesFromText(text));
        return false;
    }
    // Comes before the load because it also resets the kept source, which must happen to the old
    // content and not to the new document.
    ClearTooLarge();
    LoadDocument(*m_richEditor, read.doc);
    if (m_toolbar)
        UpdateToolbar();
    return true;
}

// The label outlives a hidden notice, so being shown is what decides. IsShown asks about the
// notice itself and also holds while the panel's window is hidden.
wxString MyRTFCtrl::GetNotice() const
{
    return m_notice && m_notice->IsShown() ? m_notice->GetLabel() : wxString();
}

// Puts the panel into the refused state, which lasts until ClearTooLarge. It can be called again
// in that state: the new text and counts then replace the old ones in the same notice.
void MyRTFCtrl::RefuseTooLarge(const wxString& text, size_t characters, size_t paragraphs)
{
    // Set before the editor is emptied, so that GetText answers with the refused text from here
    // on.
    m_tooLarge = true;
    m_refusedText = text;
    if (m_richEditor) {
        m_richEditor->Clear();
        m_richEditor->SetEditable(false);
    } else if (m_plainEditor) {
        m_plainEditor->ChangeValue(wxString());
        m_plainEditor->SetEditable(false);
    }
    if (!m_notice) {
        m_notice = new wxStaticText(this, wxID_ANY, wxString());
        m_notice->SetForegroundColour(TextColour());
        // The editor is the last item of the sizer, so this index is the place just above it: 1
        // with a toolbar row (two items), 0 without one.
        GetSizer()->Insert(GetSizer()->GetItemCount() - 1, m_notice, 0, wxEXPAND | wxALL, FromDIP(8));
    }
    m_notice->SetLabel(wxString::Format(
        _("This text is too large to edit here (%s characters in %s paragraphs). It is kept as it is."),
        wxString::Format("%zu", characters), wxString::Format("%zu", paragraphs)));
    m_notice->Show();
    // The 16 is the 8-pixel border on both sides. The lower bound of 200 serves a panel that has
    // no width yet, where the difference would be negative. The label is set anew before each
    // wrap, so old line breaks do not pile up.
    m_notice->Wrap(std::max(GetClientSize().x - FromDIP(16), FromDIP(200)));
    Layout();
    if (m_toolbar)
        UpdateToolbar();
}

// Leaves the refused state and makes the editor editable again, but puts no text into it; SetText
// does that next. Does nothing when no text was refused.
void MyRTFCtrl::ClearTooLarge()
{
    if (!m_tooLarge)
        return;
    m_tooLarge = false;
    m_refusedText.clear();
    if (m_richEditor) {
        m_richEditor->SetEditable(true);
        KeepSourceWhileUnchanged(*m_richEditor, std::string());
    }
    if (m_plainEditor)
        m_plainEditor->SetEditable(true);
    if (m_notice)
        m_notice->Hide();
    Layout();
}

void MyRTFCtrl::OnEditorKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    // Exactly Ctrl: with Shift or Alt held as well the key goes on to the editor. The cases return
    // without Skip, so the editor does not act on the same key a second time.
    if (event.GetModifiers() == wxMOD_CONTROL) {
        switch (key) {
        case 'B': RunCommand(ID_BOLD); return;
        case 'I': RunCommand(ID_ITALIC); return;
        case 'U': RunCommand(ID_UNDERLINE); return;
        case 'E': RunCommand(ID_CENTER); return;
        case 'L': RunCommand(ID_ALIGN_LEFT); return;
        case 'J': RunCommand(ID_JUSTIFY); return;
        case 'R': RunCommand(ID_ALIGN_RIGHT); return;
        default: break;
        }
    }
    // Undo and redo can change the format at the caret. The update is deferred and so reads the
    // format after the editor has handled the key.
    if (event.ControlDown() && (key == 'Y' || key == 'Z'))
        ScheduleToolbarUpdate();
    event.Skip();
}

void MyRTFCtrl::OnToolbarCommand(wxCommandEvent& event)
{
    if (!m_richEditor) {
        event.Skip();
        return;
    }
    const int id = event.GetId();
    if (event.GetEventType() == wxEVT_COMBOBOX) {
        // The box's own text may still be the old one while the choice is reported.
        wxComboBox* box = id == ID_FONT ? m_fontBox : m_sizeBox;
        if (box)
            box->ChangeValue(event.GetString());
    }
    RunCommand(id);
}

// Common end of tools, boxes and shortcuts. Focus goes back to the editor first, so that typing
// continues there with the new format.
void MyRTFCtrl::RunCommand(int id)
{
    if (!m_richEditor)
        return;
    m_richEditor->SetFocus();
    switch (id) {
    case ID_GROW:
    case ID_SHRINK: {
        // Without a next size, nothing is applied and the selection keeps the size it has.
        const rtf::SelectionFormat f = GetSelectionFormat();
        if (const auto next = id == ID_GROW ? rtf::GrownSize(f.points) : rtf::ShrunkSize(f.points))
            SetSelectionPoints(*next);
        break;
    }
    case ID_BOLD:
    case ID_ITALIC:
    case ID_UNDERLINE:
        ToggleEffect(id);
        break;
    case ID_TEXT_COLOUR:
    case ID_HIGHLIGHT: {
        // Cancelling leaves at once: no format changed, so the toolbar needs no update.
        wxColourDialog dialog(this);
        if (dialog.ShowModal() != wxID_OK)
            return;
        wxRichTextAttr attr;
        if (id == ID_TEXT_COLOUR)
            attr.SetTextColour(dialog.GetColourData().GetColour());
        else
            attr.SetBackgroundColour(dialog.GetColourData().GetColour());
        ApplyCharAttr(attr);
        break;
    }
    case ID_ALIGN_LEFT: m_richEditor->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_LEFT); break;
    case ID_CENTER: m_richEditor->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_CENTRE); break;
    case ID_ALIGN_RIGHT: m_richEditor->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_RIGHT); break;
    case ID_JUSTIFY: m_richEditor->ApplyAlignmentToSelection(wxTEXT_ALIGNMENT_JUSTIFIED); break;
    // An entry that cannot be parsed applies nothing, and the update at the end puts the actual
    // font back into the box. The size box works the same way.
    case ID_FONT:
        if (m_fontBox)
            if (const auto face = rtf::ParseFontBox(m_fontBox->GetValue())) {
                wxRichTextAttr attr;
                attr.SetFontFaceName(*face);
                ApplyCharAttr(attr);
            }
        break;
    case ID_SIZE:
        if (m_sizeBox)
            if (const auto points = rtf::ParseSizeBox(m_sizeBox->GetValue()))
                SetSelectionPoints(*points);
        break;
    default:
        break;
    }
    // Needed even when nothing was applied: a click flips a check tool by itself, so clicking the
    // pressed "Align text left" would release it although the paragraph is still left-aligned.
    UpdateToolbar();
}

// Changes only the attributes set in `attr`; a selection of several fonts made bold keeps its
// fonts. With a selection the change can be undone and touches characters, not paragraph styles.
void MyRTFCtrl::ApplyCharAttr(const wxRichTextAttr& attr)
{
    if (m_richEditor->HasSelection()) {
        m_richEditor->SetStyleEx(m_richEditor->GetSelectionRange(), attr,
                                 wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE
                                     | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    } else {
        // No selection: the format applies to what is typed next.
        wxRichTextAttr current = m_richEditor->GetDefaultStyleEx();
        // Added to what is already waiting: bold and then italic, with no typing between, gives
        // both. GetSelectionFormat reads this style back while it is showing, so the tools appear
        // pressed before a letter is typed.
        current.Apply(attr);
        m_richEditor->SetAndShowDefaultStyle(current);
    }
}

void MyRTFCtrl::ToggleEffect(int id)
{
    const rtf::SelectionFormat f = GetSelectionFormat();
    const std::optional<bool>& now = id == ID_BOLD ? f.bold : id == ID_ITALIC ? f.italic : f.underline;
    // Only an effect that is on throughout is switched off. In a half-bold selection `now` is
    // empty, so the first click makes all of it bold and the second makes none of it bold.
    const bool set = !(now.has_value() && *now);
    wxRichTextAttr attr;
    if (id == ID_BOLD)
        attr.SetFontWeight(set ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    else if (id == ID_ITALIC)
        attr.SetFontStyle(set ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    else
        attr.SetFontUnderlined(set);
    ApplyCharAttr(attr);
}

void MyRTFCtrl::SetSelectionPoints(double points)
{
    // The toolkit's text attributes hold whole points.
    wxRichTextAttr attr;
    // Halves round up: 10.5 becomes 11.
    attr.SetFontPointSize(int(std::lround(points)));
    ApplyCharAttr(attr);
}

// The format the toolbar shows and the toggles start from. A field stays empty when the selection
// has no single value for it, which is how a mixed state reaches the toolbar.
rtf::SelectionFormat MyRTFCtrl::GetSelectionFormat() const
{
    rtf::SelectionFormat f;
    if (!m_richEditor)
        return f;
    wxRichTextAttr attr;
    if (m_richEditor->HasSelection()) {
        // Attributes that differ within the range are left out of the result, so the Has... tests
        // below fail for them.
        m_richEditor->GetStyleForRange(m_richEditor->GetSelectionRange(), attr);
    } else {
        // The toolkit's caret position is that of the character before the caret; the adjustment
        // picks the right character when the caret stands at the start of a paragraph.
        const long pos = m_richEditor->GetAdjustedCaretPosition(m_richEditor->GetCaretPosition());
        if (!m_richEditor->GetStyle(pos, attr))
            attr = m_richEditor->GetBasicStyle();
        if (m_richEditor->IsDefaultStyleShowing())
            attr.Apply(m_richEditor->GetDefaultStyleEx());
    }
    if (attr.HasFontFaceName())
        f.face = attr.GetFontFaceName();
    if (attr.HasFontPointSize())
        f.points = attr.GetFontSize();
    // Weights above bold count as bold, and below any style but normal, slanted too, counts as
    // italic.
    if (attr.HasFontWeight())
        f.bold = attr.GetFontWeight() >= wxFONTWEIGHT_BOLD;
    if (attr.HasFontItalic())
        f.italic = attr.GetFontStyle() != wxFONTSTYLE_NORMAL;
    if (attr.HasFontUnderlined())
        f.underline = attr.GetFontUnderlined();
    if (!m_richEditor->HasSelection()) {
        if (attr.HasAlignment())
            f.align = FromWxAlign(attr.GetAlignment());
        return f;
    }
    // The range style leaves paragraph alignment out: compare the paragraphs.
    const wxRichTextRange sel = m_richEditor->GetSelectionRange();
    bool first = true;
    for (auto pn = m_richEditor->GetBuffer().GetChildren().GetFirst(); pn; pn = pn->GetNext()) {
        auto* para = wxDynamicCast(pn->GetData(), wxRichTextParagraph);
        // The selection's end is exclusive, a paragraph's is inclusive. With paragraphs at 0 to 5
        // and 6 to 11, a selection from 0 to 6 meets only the first, as 6 >= 6 skips the second.
        if (!para || para->GetRange().GetEnd() < sel.GetStart() || para->GetRange().GetStart() >= sel.GetEnd())
            continue;
        // Once two paragraphs differ the value stays empty, because an empty value equals no
        // alignment: Left, Right, Left ends empty and not as Left.
        const rtf::Align a = FromWxAlign(para->GetCombinedAttributes().GetAlignment());
        if (first)
            f.align = a;
        else if (f.align != a)
            f.align.reset();
        first = false;
    }
    return f;
}

// One key press can raise several events; the flag folds them into one update, run after the
// current event is done. It is cleared before the update, so that an event raised meanwhile can
// schedule the next.
void MyRTFCtrl::ScheduleToolbarUpdate()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    CallAfter([this] {
        m_refreshPending = false;
        UpdateToolbar();
    });
}

// For the three effect ids only, as the index goes into m_mixed unchecked. m_mixed records which
// icon is drawn, so the bitmap is replaced only when the mixed state changes.
void MyRTFCtrl::SetEffectTool(int id, const rtf::EffectTool& state)
{
    m_toolbar->ToggleTool(id, state.pressed);
    const int index = EffectIndex(id);
    if (m_mixed[index] == state.mixed)
        return;
    m_mixed[index] = state.mixed;
    m_toolbar->SetToolNormalBitmap(
        id, Icon(EffectIcon(id), state.mixed ? MixedColour() : TextColour()));
}

bool MyRTFCtrl::IsToolMixed(int toolId) const
{
    const int index = EffectIndex(toolId);
    return index >= 0 && m_mixed[index];
}

// Writes the current format into the controls. ChangeValue and ToggleTool raise no command events,
// so an update does not come back as a command.
void MyRTFCtrl::UpdateToolbar()
{
    if (!m_toolbar || !m_richEditor)
        return;
    const rtf::ToolbarView v = rtf::ToolbarViewFor(GetSelectionFormat());
    // An unchanged box is left alone and keeps its caret and selection.
    auto setBox = [](wxComboBox* box, const wxString& text, const wxString& hint) {
        if (box->GetValue() != text)
            box->ChangeValue(text);
        if (box->GetHint() != hint)
            box->SetHint(hint);
    };
    setBox(m_fontBox, v.faceText, v.faceHint);
    setBox(m_sizeBox, v.sizeText, v.sizeHint);
    m_toolbar->EnableTool(ID_GROW, v.growEnabled);
    m_toolbar->EnableTool(ID_SHRINK, v.shrinkEnabled);
    SetEffectTool(ID_BOLD, v.bold);
    SetEffectTool(ID_ITALIC, v.italic);
    SetEffectTool(ID_UNDERLINE, v.underline);
    // At most one of the four is pressed, and none when the paragraphs differ.
    m_toolbar->ToggleTool(ID_ALIGN_LEFT, v.pressedAlign == rtf::Align::Left);
    m_toolbar->ToggleTool(ID_CENTER, v.pressedAlign == rtf::Align::Center);
    m_toolbar->ToggleTool(ID_ALIGN_RIGHT, v.pressedAlign == rtf::Align::Right);
    m_toolbar->ToggleTool(ID_JUSTIFY, v.pressedAlign == rtf::Align::Justify);
}

// Chooses between two backgrounds by weighing the visible characters at the start of the document.
// `a` is the preferred one: it is returned for an empty document, a tie or a slight advantage of
// `b`.
wxColour MyRTFCtrl::PickReadableBackground(const wxColour& a, const wxColour& b) const
{
    if (!m_richEditor)
        return a;
    constexpr size_t kMaxChars = 16384;
    constexpr int kMaxRuns = 256;
    // Text without a colour of its own is drawn in the system's window text colour.
    const wxColour automatic = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    size_t examined = 0;
    int runs = 0;
    long total = 0, score = 0;
    wxRichTextBuffer& buffer = m_richEditor->GetBuffer();
    for (auto pn = buffer.GetChildren().GetFirst(); pn && examined < kMaxChars && runs < kMaxRuns; pn = pn->GetNext()) {
        auto* para = wxDynamicCast(pn->GetData(), wxRichTextParagraph);
        if (!para)
            continue;
        for (auto cn = para->GetChildren().GetFirst(); cn && examined < kMaxChars && runs < kMaxRuns; cn = cn->GetNext()) {
            auto* text = wxDynamicCast(cn->GetData(), wxRichTextPlainText);
            if (!text)
                continue;
            ++runs;
            // The last run is cut at the limit: after 16000 characters, only 384 of a run of 1000
            // are looked at.
            const wxString s = text->GetText().Left(kMaxChars - examined);
            examined += s.length();
            const wxRichTextAttr& own = text->GetAttributes();
            // Highlighted text stands on its own background, so neither choice affects it. It
            // counts towards the limits but not towards the total.
            if (own.HasBackgroundColour())
                continue;
            const bool hasColour = own.HasTextColour() || para->GetAttributes().HasTextColour();
            const wxColour colour = hasColour ? para->GetCombinedAttributes(own).GetTextColour() : automatic;
            if (!colour.IsOk())
                continue;
            long count = 0;
            for (wxUniChar ch : s)
                count += IsVisibleChar(ch) ? 1 : 0;
            total += count;
            // Characters readable only on `b` add to the score, those readable only on `a` take
            // away, and those readable on both or on neither cancel out but stay in the total.
            if (ContrastRatio(FromWx(colour), FromWx(b)) >= 4.5)
                score += count;
            if (ContrastRatio(FromWx(colour), FromWx(a)) >= 4.5)
                score -= count;
        }
    }
    // `b` needs a lead of at least a fifth of the total. Of 100 characters, 30 readable only on
    // `b` and 10 only on `a` score 20, and 20 * 5 >= 100 gives `b`; a score of 19 gives `a`.
    return score > 0 && score * 5 >= total ? b : a;
}
