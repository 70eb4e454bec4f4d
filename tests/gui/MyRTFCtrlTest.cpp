// The rich-text editor panel under the headless session: keys, the toolbar
// following the selection, the size and font boxes, RTF in and out, and
// screenshots in the light and dark desktop themes.

#include "kit/MyRTFCtrl.h"
#include "kit/RichTextRtf.h"

#include "core/rtf/RtfEditorLimits.h"
#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"
#include "core/theme/UiTheme.h"
#include "kit/FluentToolTip.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/Input.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// Virtual-key codes of the two modifiers, in the numbering that platform::input takes. Letter keys
// in it equal their upper-case characters, so the tests pass 'B' or 'Z' as they are.
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11;

using testsupport::PumpUntil;

// Builds a run of 11 point DejaVu Sans (22 half points) and lets `edit` change it last, so an edit
// overrides these defaults. `edit` is a plain function pointer, so the lambdas passed here cannot
// capture anything. Tests that expect a size of 11 rely on this default.
rtf::Run R(const wxString& text, void (*edit)(rtf::CharFormat&) = nullptr)
{
    rtf::Run r;
    r.text = text;
    r.format.face = "DejaVu Sans";
    r.format.halfPoints = 22;
    if (edit)
        edit(r.format);
    return r;
}

// A shown frame holding one MyRTFCtrl, with shortcuts to drive it. The mode decides what the panel
// has: 0 is plain text without a rich editor, 1 is rich with a toolbar, 2 is rich without one, and
// 3 starts without one until EnsureToolBar builds it.
class Panel
{
public:
    explicit Panel(int mode = 1, wxSize size = wxSize(560, 260))
    {
        frame = new wxFrame(nullptr, wxID_ANY, "rtf panel", wxPoint(60, 60), size);
        // Creation is in two steps, and the editor can be fetched only after Create has built it.
        panel = new MyRTFCtrl();
        panel->Create(mode, frame, wxID_ANY);
        frame->Show();
        frame->Layout();
        editor = panel->GetRichEditor();
    }
    // The frame owns the panel and the editor as child windows, so destroying it takes them along;
    // deleting them here as well would free them twice.
    ~Panel() { frame->Destroy(); }
    // A copy would destroy the same frame a second time.
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Gives the editor the real keyboard focus, which CtrlKey needs because its keys go through
    // the X server. It works in three steps: wait until the window is shown and listed, ask for
    // activation, then wait until both the frame and the editor have it. False means that one of
    // the waits ran out.
    bool Focus()
    {
        // Taken once, after the constructor has shown the frame. If it is 0 the wait below cannot
        // succeed, and Focus returns false at its deadline.
        const platform::WindowId id = platform::WindowIdOfNativeHandle(frame->GetHandle());
        if (!PumpUntil([&] {
                if (id == 0 || !frame->IsShownOnScreen())
                    return false;
                // The activation below is asked for only once the desktop lists the window among
                // its top-level windows.
                for (const auto& e : platform::TopLevelWindows())
                    if (e.window == id)
                        return true;
                return false;
            }))
            return false;
        platform::ActivateWindow(id);
        editor->SetFocus();
        // SetFocus alone is not enough: a focused editor in an inactive frame would get no typed
        // keys.
        return PumpUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == editor; });
    }

    // Ctrl (and Shift) + key through the X server, as a user types it.
    void CtrlKey(int key, bool shift = false)
    {
        // The modifiers go down before the key and come up after it in reverse order, so none
        // stays pressed for the next key. The events arrive through the event loop, so a caller
        // has to wait for the effect instead of checking it on the next line.
        platform::input::SendKeyDown(VK_CONTROL);
        if (shift)
            platform::input::SendKeyDown(VK_SHIFT);
        platform::input::SendKeyPress(key);
        if (shift)
            platform::input::SendKeyUp(VK_SHIFT);
        platform::input::SendKeyUp(VK_CONTROL);
    }

    // Acts as if `text` were typed into the box and Enter pressed. ChangeValue sends no text
    // event, so the handler under test sees just the Enter. ProcessEvent runs the handlers before
    // it returns, and the result can be checked at once.
    void Enter(wxComboBox* box, const wxString& text)
    {
        box->ChangeValue(text);
        wxCommandEvent e(wxEVT_TEXT_ENTER, box->GetId());
        e.SetEventObject(box);
        e.SetString(text);
        box->GetEventHandler()->ProcessEvent(e);
    }

    // Sends the tool's command straight to the toolbar's handlers. A disabled tool is not held
    // back here as it would be for a mouse click, and the tests use this to check that the command
    // itself refuses.
    void Tool(int id)
    {
        wxCommandEvent e(wxEVT_TOOL, id);
        e.SetEventObject(panel->GetToolBar());
        panel->GetToolBar()->GetEventHandler()->ProcessEvent(e);
    }

    // The style at one character position. A paragraph break takes up one position as well, and
    // the tests pick positions well inside a run, away from its edges.
    wxRichTextAttr StyleAt(long pos)
    {
        wxRichTextAttr a;
        editor->GetStyle(pos, a);
        return a;
    }

    // Font weights are numbers in wx, so anything heavier than bold counts as bold too.
    bool IsBold(long pos) { return StyleAt(pos).GetFontWeight() >= wxFONTWEIGHT_BOLD; }

    wxFrame* frame;
    MyRTFCtrl* panel;
    // Null in mode 0, where the text is in GetEditorText() instead.
    wxRichTextCtrl* editor;
};

} // namespace

// Follows one selection through mixed, all bold, not bold and undone, checking the text, the
// pressed state and the mixed mark at each turn. Position 1 lies in "bold" and position 6 in "
// plain", so the two together show whether the whole selection changed.
TEST(MyRTFCtrl, CtrlBOnHalfBoldSelectionThenTwice)
{
    Panel p;
    ASSERT_TRUE(p.Focus());
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{
        rtf::Align::Left, {R("bold", [](rtf::CharFormat& f) { f.bold = true; }), R(" plain")}}}});
    p.editor->SetSelection(0, 10);
    // Called directly, so the checks below need not wait for the toolbar's own deferred refresh.
    p.panel->UpdateToolbar();
    // Mixed is a state apart from pressed: half bold is marked mixed and stays unpressed, while
    // italic, off throughout, is not mixed.
    EXPECT_TRUE(p.panel->IsToolMixed(MyRTFCtrl::ID_BOLD));
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolState(MyRTFCtrl::ID_BOLD));
    EXPECT_FALSE(p.panel->IsToolMixed(MyRTFCtrl::ID_ITALIC));

    p.CtrlKey('B');
    ASSERT_TRUE(PumpUntil([&] { return p.IsBold(6) && p.IsBold(1); })) << "Ctrl+B makes the whole selection bold";
    EXPECT_TRUE(p.panel->GetToolBar()->GetToolState(MyRTFCtrl::ID_BOLD));
    EXPECT_FALSE(p.panel->IsToolMixed(MyRTFCtrl::ID_BOLD));
    EXPECT_EQ(p.editor->GetValue(), "bold plain") << "the key is consumed, not typed";

    p.CtrlKey('B');
    ASSERT_TRUE(PumpUntil([&] { return !p.IsBold(6) && !p.IsBold(1); })) << "a second Ctrl+B removes bold";
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolState(MyRTFCtrl::ID_BOLD));

    // Ctrl+Shift+B is not ours; Ctrl+Z undoes and the toolbar follows.
    p.CtrlKey('B', true);
    // Nothing is expected to change, so there is no condition to wait for; the pending events are
    // let through before the checks, or these would pass before the key arrived.
    testsupport::Settle();
    EXPECT_FALSE(p.IsBold(6));
    EXPECT_EQ(p.editor->GetValue(), "bold plain");
    // Undoes just the last step, the second Ctrl+B, so the text returns to all bold and not to its
    // half-bold start.
    p.CtrlKey('Z');
    ASSERT_TRUE(PumpUntil([&] { return p.IsBold(6); })) << "undo brings the bold back";
    // The toolbar catches up through a deferred refresh after the undo, so the test waits for it
    // to finish as well as for the pressed state.
    ASSERT_TRUE(PumpUntil([&] {
        return !p.panel->IsRefreshPending() && p.panel->GetToolBar()->GetToolState(MyRTFCtrl::ID_BOLD);
    }));
}

// Alignment tools behave as a group: one is pressed for a uniform selection and none for a mixed
// one.
TEST(MyRTFCtrl, AlignmentKeysPressExactlyOneTool)
{
    Panel p;
    ASSERT_TRUE(p.Focus());
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{rtf::Align::Left, {R("line")}}}});
    struct Case { int key; int tool; wxTextAttrAlignment align; };
    // Left comes last because the paragraph starts out left-aligned; tried first, it would pass
    // without the key doing anything.
    const Case cases[] = {
        {'E', MyRTFCtrl::ID_CENTER, wxTEXT_ALIGNMENT_CENTRE},
        {'R', MyRTFCtrl::ID_ALIGN_RIGHT, wxTEXT_ALIGNMENT_RIGHT},
        {'J', MyRTFCtrl::ID_JUSTIFY, wxTEXT_ALIGNMENT_JUSTIFIED},
        {'L', MyRTFCtrl::ID_ALIGN_LEFT, wxTEXT_ALIGNMENT_LEFT},
    };
    for (const Case& c : cases) {
        p.CtrlKey(c.key);
        ASSERT_TRUE(PumpUntil([&] { return p.StyleAt(1).GetAlignment() == c.align; })) << char(c.key);
        // Checks all four tools after each key, so a tool left pressed from the step before is
        // caught.
        for (int tool : {MyRTFCtrl::ID_ALIGN_LEFT, MyRTFCtrl::ID_CENTER, MyRTFCtrl::ID_ALIGN_RIGHT,
                         MyRTFCtrl::ID_JUSTIFY})
            EXPECT_EQ(p.panel->GetToolBar()->GetToolState(tool), tool == c.tool) << char(c.key) << " " << tool;
    }

    // A selection over a left and a centred paragraph presses none.
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{rtf::Align::Left, {R("left")}},
                                           rtf::Paragraph{rtf::Align::Center, {R("centre")}}}});
    // "left" fills positions 0 to 3, its break is 4 and "centre" starts at 5, so 1 to 7 touches
    // both paragraphs. The later selection of 6 to 8 lies within "centre" alone.
    p.editor->SetSelection(1, 7);
    p.panel->UpdateToolbar();
    for (int tool : {MyRTFCtrl::ID_ALIGN_LEFT, MyRTFCtrl::ID_CENTER, MyRTFCtrl::ID_ALIGN_RIGHT, MyRTFCtrl::ID_JUSTIFY})
        EXPECT_FALSE(p.panel->GetToolBar()->GetToolState(tool)) << tool;
    p.editor->SetSelection(6, 8);
    p.panel->UpdateToolbar();
    EXPECT_TRUE(p.panel->GetToolBar()->GetToolState(MyRTFCtrl::ID_CENTER));
}

// Where the selection has no single value, the size and font boxes are empty and show a hint
// instead. "ten" is 20 half points (10 points) at positions 0 to 2, and "twelve" is 24 (12 points)
// at 3 to 8.
TEST(MyRTFCtrl, MixedSizesShowTheDashAndBlockGrowAndShrink)
{
    Panel p;
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{
        rtf::Align::Left, {R("ten", [](rtf::CharFormat& f) { f.halfPoints = 20; }),
                           R("twelve", [](rtf::CharFormat& f) { f.halfPoints = 24; f.face = "DejaVu Serif"; })}}}});
    p.editor->SetSelection(0, 9);
    p.panel->UpdateToolbar();
    EXPECT_EQ(p.panel->GetSizeBox()->GetValue(), "");
    EXPECT_EQ(p.panel->GetSizeBox()->GetHint(), wxString::FromUTF8("\xE2\x80\x94"));
    EXPECT_EQ(p.panel->GetFontBox()->GetValue(), "");
    EXPECT_EQ(p.panel->GetFontBox()->GetHint(), "Mixed");
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_GROW));
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_SHRINK));
    // Both tools are disabled here, so their commands are sent directly to show that the handlers
    // too leave mixed sizes alone.
    p.Tool(MyRTFCtrl::ID_GROW);
    p.Tool(MyRTFCtrl::ID_SHRINK);
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 10);
    EXPECT_EQ(p.StyleAt(5).GetFontSize(), 12);

    // Only "ten" is selected now, so the boxes must show real values again and the size hint must
    // be cleared.
    p.editor->SetSelection(0, 3);
    p.panel->UpdateToolbar();
    EXPECT_EQ(p.panel->GetSizeBox()->GetValue(), "10");
    EXPECT_EQ(p.panel->GetSizeBox()->GetHint(), "");
    EXPECT_EQ(p.panel->GetFontBox()->GetValue(), "DejaVu Sans");
}

// The size can go from 5 to 100 points, typed or stepped, and each step tool is disabled at its
// end of that range.
TEST(MyRTFCtrl, SizeBoxLimitsAndGrowShrinkBounds)
{
    Panel p;
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{rtf::Align::Left, {R("sized text")}}}});
    p.editor->SetSelection(0, 5);
    wxComboBox* box = p.panel->GetSizeBox();
    // 4.9 would round to 5, which is allowed, so its refusal shows that the limit is applied to
    // the typed number before rounding.
    for (const char* refused : {"4", "200000000", "abc", "4.9"}) {
        p.Enter(box, refused);
        EXPECT_EQ(p.StyleAt(1).GetFontSize(), 11) << refused;
        EXPECT_EQ(box->GetValue(), "11") << refused << ": the box shows the real size again";
    }
    // The lowest size accepted. Growing to 6 and shrinking once must land exactly on it and
    // disable Shrink again.
    p.Enter(box, "5");
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 5);
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_SHRINK));
    p.Enter(box, "6");
    EXPECT_TRUE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_SHRINK));
    p.Tool(MyRTFCtrl::ID_SHRINK);
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 5);
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_SHRINK));

    p.Enter(box, "99");
    EXPECT_TRUE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_GROW));
    p.Tool(MyRTFCtrl::ID_GROW);
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 100);
    EXPECT_FALSE(p.panel->GetToolBar()->GetToolEnabled(MyRTFCtrl::ID_GROW));
    // Sent although the tool is disabled: at 100 points the command has to do nothing.
    p.Tool(MyRTFCtrl::ID_GROW);
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 100);
    // The selection covers "sized" (positions 0 to 4) and position 7 is in "text", which keeps its
    // 11 points.
    EXPECT_EQ(p.StyleAt(7).GetFontSize(), 11) << "only the selection changes";

    // Whole points only in this toolkit: 10.5 rounds.
    p.Enter(box, "10.5");
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 11);
    // A choice from the list.
    wxCommandEvent choice(wxEVT_COMBOBOX, MyRTFCtrl::ID_SIZE);
    // The event carries the chosen size while the box's own value is left as it was, so the
    // handler has to take the size from the event's string.
    choice.SetEventObject(box);
    choice.SetString("36");
    box->GetEventHandler()->ProcessEvent(choice);
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 36);
}

// A longer name is cut, not refused: this one is stored as "A Font Name Far Longer Than Thi". The
// name need not belong to an installed font, as the style just records it.
TEST(MyRTFCtrl, FontBoxCutsNamesAt31Characters)
{
    Panel p;
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{rtf::Align::Left, {R("face")}}}});
    p.editor->SetSelection(0, 4);
    const wxString longName = "A Font Name Far Longer Than Thirty-One Characters";
    p.Enter(p.panel->GetFontBox(), longName);
    EXPECT_EQ(p.StyleAt(1).GetFontFaceName(), longName.Left(31));
    p.Enter(p.panel->GetFontBox(), "");
    EXPECT_EQ(p.StyleAt(1).GetFontFaceName(), longName.Left(31)) << "an empty name is ignored";
    p.Enter(p.panel->GetFontBox(), "DejaVu Serif");
    EXPECT_EQ(p.StyleAt(1).GetFontFaceName(), "DejaVu Serif");
}

TEST(MyRTFCtrl, FontAndSizeBoxesShowThemedToolTips)
{
    using namespace std::chrono_literals;
    Panel p;
    ASSERT_TRUE(p.Focus());
    // The tooltip window may not exist yet or may exist hidden; both count as no tooltip, so
    // callers test one pointer.
    const auto shownTip = []() -> FluentToolTip* {
        FluentToolTip* tip = ToolTipManager::Get().Tip();
        return tip && tip->IsShown() ? tip : nullptr;
    };
    wxUIActionSimulator sim;
    const std::pair<wxComboBox*, wxString> boxes[] = {{p.panel->GetFontBox(), "Font"},
                                                      {p.panel->GetSizeBox(), "Font size"}};
    for (const auto& [box, text] : boxes) {
        EXPECT_EQ(box->GetToolTip(), nullptr) << text << ": the native tooltip would show as well";
        // Eight pixels in from the left edge and halfway down, which is over the box's text part
        // and not its drop-down button.
        const wxPoint at = box->GetScreenRect().GetPosition() + wxPoint(8, box->GetSize().y / 2);
        sim.MouseMove(at);
        // The pointer moves through the X server, so its arrival is awaited before the tooltip is.
        ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == at; }));
        // The target is compared as well, because the first box's tooltip may still be showing
        // when the pointer reaches the second. The longer deadline leaves room for the delay
        // before a tooltip appears.
        ASSERT_TRUE(PumpUntil([&] { return shownTip() && ToolTipManager::Get().CurrentTarget() == box; }, 4s))
            << text << ": no themed tooltip";
        ASSERT_FALSE(shownTip()->Lines().empty());
        EXPECT_EQ(shownTip()->Lines().front(), text);
    }
    // Moving onto the editor must hide the tooltip.
    sim.MouseMove(p.editor->GetScreenRect().GetPosition() + wxPoint(40, 40));
    EXPECT_TRUE(PumpUntil([&] { return shownTip() == nullptr; }));
}

// Pins what each mode offers, together with the ids, names and help texts by which the parts of
// the panel can be found.
TEST(MyRTFCtrl, GetTextAndModes)
{
    Panel rich;
    LoadDocument(*rich.editor, rtf::Document{{rtf::Paragraph{rtf::Align::Left, {R("one")}},
                                              rtf::Paragraph{rtf::Align::Left, {R("two")}}}});
    // The flag asks for CR LF line ends in rich mode. In plain mode, below, the text comes back
    // with its bare line feed even when the flag is set.
    EXPECT_EQ(rich.panel->GetText(true), "one\r\ntwo");
    EXPECT_EQ(rich.panel->GetText(false), "one\ntwo");
    EXPECT_EQ(rich.panel->GetToolBar()->GetId(), MyRTFCtrl::ID_TOOLBAR);
    EXPECT_EQ(rich.panel->GetToolBar()->GetName(), "toolbar");
    EXPECT_EQ(rich.panel->GetEditor()->GetId(), MyRTFCtrl::ID_EDITOR);
    EXPECT_EQ(rich.panel->GetEditor()->GetName(), "text");
    EXPECT_EQ(rich.panel->GetName(), "panel");
    EXPECT_EQ(rich.panel->GetToolBar()->GetToolShortHelp(MyRTFCtrl::ID_BOLD), "Bold (Ctrl+B)");
    EXPECT_EQ(rich.panel->GetToolBar()->GetToolShortHelp(MyRTFCtrl::ID_TEXT_COLOUR), "Text color");
    EXPECT_EQ(rich.panel->GetSizeBox()->GetCount(), 16u);

    Panel plain(0);
    EXPECT_EQ(plain.panel->GetRichEditor(), nullptr);
    EXPECT_EQ(plain.panel->GetToolBar(), nullptr);
    plain.panel->GetEditorText()->SetValue("a\nb");
    EXPECT_EQ(plain.panel->GetText(true), "a\nb");
    EXPECT_TRUE(plain.panel->SetText("{\\rtf1 x}"));
    EXPECT_EQ(plain.panel->GetText(false), "{\\rtf1 x}") << "plain mode takes the text as it is";

    // The clip editor's mode: rich, no toolbar; and creation by class name.
    Panel clip(2);
    EXPECT_TRUE(clip.panel->IsRich());
    EXPECT_NE(clip.panel->GetRichEditor(), nullptr);
    EXPECT_EQ(clip.panel->GetToolBar(), nullptr);
    // Works only while the class is registered with wx's run-time type information. The object is
    // never given a window by Create, so no parent owns it and it is deleted by hand.
    wxObject* made = wxCreateDynamicObject("MyRTFCtrl");
    EXPECT_NE(wxDynamicCast(made, MyRTFCtrl), nullptr);
    delete made;

    // Without a toolbar the panel builds one on demand, once.
    Panel later(3);
    EXPECT_EQ(later.panel->GetToolBar(), nullptr);
    later.panel->EnsureToolBar();
    wxToolBar* built = later.panel->GetToolBar();
    ASSERT_NE(built, nullptr);
    later.panel->EnsureToolBar();
    // The second call must return the same toolbar; a new one would leave callers holding a stale
    // pointer.
    EXPECT_EQ(later.panel->GetToolBar(), built);
    later.panel->HideToolBar();
    EXPECT_FALSE(built->IsShown());
    later.panel->ShowToolBar(later.frame);
    EXPECT_TRUE(built->IsShown());
}

// The first colour is the preferred one. The second is chosen only when the document's text reads
// better on it, and only text that actually depends on the editor's background is counted.
TEST(MyRTFCtrl, PickReadableBackground)
{
    const wxColour dark(32, 32, 32), light(250, 250, 250);
    Panel p(2);
    EXPECT_EQ(p.panel->PickReadableBackground(dark, light), dark) << "an empty document keeps A";
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{
        rtf::Align::Left, {R("black text on automatic background", [](rtf::CharFormat& f) { f.colour = 0; })}}}});
    // Black text gets the light colour in either argument order, so the choice follows the text
    // and not the position.
    EXPECT_EQ(p.panel->PickReadableBackground(dark, light), light);
    EXPECT_EQ(p.panel->PickReadableBackground(light, dark), light);
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{
        rtf::Align::Left, {R("white text", [](rtf::CharFormat& f) { f.colour = 0xFFFFFF; }),
                           R("  \t ", [](rtf::CharFormat& f) { f.colour = 0; })}}}});
    EXPECT_EQ(p.panel->PickReadableBackground(light, dark), dark) << "white space does not count";
    // Black text would call for the light colour, but it stands on its own highlight, so nothing
    // counts and the first colour is kept.
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{
        rtf::Align::Left, {R("black on its own yellow", [](rtf::CharFormat& f) { f.colour = 0; f.highlight = 0xFFFF00; })}}}});
    EXPECT_EQ(p.panel->PickReadableBackground(dark, light), dark) << "text with its own background does not count";
}

// Text without a colour of its own is drawn in the editor's text colour,
// white in a dark editor; on a highlight of the document it is drawn black
// or white, whichever reads (4.5:1 at least), and the document keeps no
// colour. Text with its own colour keeps it.
TEST(MyRTFCtrl, HighlightedTextStaysReadable)
{
    Panel p(2);
    // Stands in for a dark editor: runs without a colour of their own inherit this white, so "
    // plain" stays white while "on yellow" has to be turned black.
    wxRichTextAttr basic = p.editor->GetBasicStyle();
    basic.SetTextColour(*wxWHITE);
    p.editor->SetBasicStyle(basic);
    p.editor->SetBackgroundColour(wxColour(32, 32, 32));
    LoadDocument(*p.editor, rtf::Document{{rtf::Paragraph{
        rtf::Align::Left, {R("on yellow", [](rtf::CharFormat& f) { f.highlight = 0xFFE600; }),
                           R(" on navy", [](rtf::CharFormat& f) { f.highlight = 0x000080; }),
                           R(" red on yellow", [](rtf::CharFormat& f) { f.colour = 0xC81E1E; f.highlight = 0xFFE600; }),
                           R(" plain")}}}});
    struct Case { const char* text; ThemeColour drawn; };
    // By the usual WCAG formula the red on this yellow comes to about 4.53:1, just above the limit
    // checked below, so a small change to either colour can fail the test.
    const Case cases[] = {
        {"on yellow", ThemeColour(0, 0, 0)},
        {" on navy", ThemeColour(255, 255, 255)},
        {" red on yellow", ThemeColour(0xC8, 0x1E, 0x1E)},
        {" plain", ThemeColour(255, 255, 255)},
    };
    // Works out attributes as drawing does, without painting. What it adds goes into a copy, so
    // the document's own runs can be compared afterwards.
    wxRichTextDrawingContext context(&p.editor->GetBuffer());
    auto* para = wxDynamicCast(p.editor->GetBuffer().GetChildren().GetFirst()->GetData(), wxRichTextParagraph);
    ASSERT_NE(para, nullptr);
    // Counts the runs matched by their exact text. Without it the loop would pass unnoticed if
    // runs were merged, split or missing.
    size_t found = 0;
    for (auto node = para->GetChildren().GetFirst(); node; node = node->GetNext()) {
        auto* text = wxDynamicCast(node->GetData(), wxRichTextPlainText);
        if (!text)
            continue;
        for (const Case& c : cases) {
            if (text->GetText() != c.text)
                continue;
            ++found;
            // As the buffer draws a run: its combined style, then the
            // attributes the drawing handlers give it.
            wxRichTextAttr attr(para->GetCombinedAttributes(text->GetAttributes(), false));
            context.ApplyVirtualAttributes(attr, text);
            ASSERT_TRUE(attr.GetTextColour().IsOk()) << c.text;
            EXPECT_EQ(FromWx(attr.GetTextColour()), c.drawn) << c.text;
            // " plain" has no highlight, so there is no pair of colours to compare for it.
            if (attr.HasBackgroundColour()) {
                EXPECT_GE(ContrastRatio(FromWx(attr.GetTextColour()), FromWx(attr.GetBackgroundColour())), 4.5)
                    << c.text;
            }
        }
        // Looks at the run's stored attributes, not the combined copy: the black it is drawn in
        // must not end up in the document.
        EXPECT_FALSE(text->GetAttributes().HasTextColour() && text->GetText() == "on yellow")
            << "the document gained a colour";
    }
    EXPECT_EQ(found, std::size(cases));
}

// Sends a document through the writer, the control and the reader, and expects it back equal.
TEST(MyRTFCtrl, RtfThroughTheControl)
{
    Panel p;
    // Holds the cases that are easily lost: a line break inside a paragraph (not a new paragraph),
    // characters beyond ASCII, an emoji, and an empty last paragraph.
    rtf::Document doc{{
        rtf::Paragraph{rtf::Align::Center,
                       {R("bold", [](rtf::CharFormat& f) { f.bold = true; }),
                        R("italic", [](rtf::CharFormat& f) { f.italic = true; }),
                        R("under", [](rtf::CharFormat& f) { f.underline = true; }),
                        R("struck", [](rtf::CharFormat& f) { f.strike = true; })}},
        rtf::Paragraph{rtf::Align::Right,
                       {R("red on yellow", [](rtf::CharFormat& f) { f.colour = 0xFF0000; f.highlight = 0xFFFF00; }),
                        R(wxString::FromUTF8(" Größe 😀 line\nbreak"), [](rtf::CharFormat& f) { f.halfPoints = 36; })}},
        rtf::Paragraph{rtf::Align::Justify, {R("serif", [](rtf::CharFormat& f) { f.face = "DejaVu Serif"; })}},
        rtf::Paragraph{rtf::Align::Left, {}},
    }};
    // FromAscii suits 7-bit text only, so the umlaut and the emoji survive only if the writer
    // escapes them.
    const wxString rtfText = wxString::FromAscii(rtf::Write(doc).c_str());
    // Puts something into the undo history, so that its being empty after loading means something.
    p.editor->WriteText("typed before");
    ASSERT_TRUE(p.editor->CanUndo());
    ASSERT_TRUE(StreamInRTF(*p.editor, rtfText));
    EXPECT_FALSE(p.editor->CanUndo()) << "a loaded document starts a new undo history";
    // The flag asks for the selection only; false takes the whole document.
    const rtf::Document back = SaveDocument(*p.editor, false);
    EXPECT_TRUE(back == doc) << StreamOutRTF(*p.editor, false);
    EXPECT_TRUE(rtf::Read(StreamOutRTF(*p.editor, false).ToStdString()).doc == doc);

    // Selection only.
    p.editor->SetSelection(4, 10);
    const rtf::ReadResult sel = rtf::Read(StreamOutRTF(*p.editor, true).ToStdString());
    ASSERT_EQ(sel.error, rtf::ReadError::None);
    EXPECT_EQ(sel.doc.PlainText(), "italic");
    ASSERT_EQ(sel.doc.paragraphs.size(), 1u);
    EXPECT_TRUE(sel.doc.paragraphs[0].runs[0].format.italic);

    // A document that cannot be read leaves the control as it was.
    const wxString before = p.editor->GetValue();
    // An unclosed group, text that is no RTF, and a binary block that claims more bytes than there
    // are.
    for (const char* bad : {"{\\rtf1 cut {\\b off", "not rtf at all", "{\\rtf1 x\\bin99999 y}"}) {
        EXPECT_FALSE(StreamInRTF(*p.editor, wxString(bad))) << bad;
        EXPECT_EQ(p.editor->GetValue(), before) << bad;
    }
    EXPECT_FALSE(p.panel->SetText("{\\rtf1 truncated"));
    EXPECT_EQ(p.editor->GetValue(), before);
    // Characters in the string are characters, not bytes of a code page.
    ASSERT_TRUE(StreamInRTF(*p.editor, wxString::FromUTF8("{\\rtf1\\ansi\\ansicpg1251 Привет \\'e9}")));
    // The escape \'e9 is a byte in code page 1251, where it is й, while the Cyrillic letters
    // beside it are taken as the characters they are.
    EXPECT_EQ(p.editor->GetValue(), wxString::FromUTF8("Привет й"));
}

// Some values are finer than the control can show, such as 10.5 points displayed as 11. They must
// still be saved exactly, as long as the user does not change them.
TEST(MyRTFCtrl, HalfPointsScriptsAndIndentsSurviveTheControl)
{
    Panel p;
    rtf::Document doc{{
        rtf::Paragraph{rtf::Align::Left,
                       {R("10.5 pt", [](rtf::CharFormat& f) { f.halfPoints = 21; }), R("H"),
                        R("2", [](rtf::CharFormat& f) { f.script = rtf::Script::Sub; f.halfPoints = 15; }),
                        R("O x"), R("2", [](rtf::CharFormat& f) { f.script = rtf::Script::Super; })},
                       rtf::Indents{720, 300, -360}},
        rtf::Paragraph{rtf::Align::Right, {R("first line")}, rtf::Indents{0, 0, 567}},
        rtf::Paragraph{rtf::Align::Left, {R("none")}},
    }};
    ASSERT_TRUE(StreamInRTF(*p.editor, wxString::FromAscii(rtf::Write(doc).c_str())));
    const rtf::Document back = SaveDocument(*p.editor, false);
    ASSERT_EQ(back.paragraphs.size(), 3u);
    EXPECT_TRUE(back == doc) << StreamOutRTF(*p.editor, false);
    EXPECT_NE(StreamOutRTF(*p.editor, false).Find("\\fs21"), wxNOT_FOUND);
    // The control shows what it can: 10.5 points as 11, the script as an effect.
    EXPECT_EQ(p.StyleAt(1).GetFontSize(), 11);
    // "10.5 pt" takes positions 0 to 6 and "H" takes 7, so 8 is the subscript "2".
    EXPECT_TRUE(p.StyleAt(8).GetTextEffects() & wxTEXT_ATTR_EFFECT_SUBSCRIPT);

    // A size the user sets is the size: growing 10.5 (shown 11) gives 12.
    p.editor->SetSelection(0, 7);
    p.panel->UpdateToolbar();
    p.Tool(MyRTFCtrl::ID_GROW);
    const rtf::Document grown = SaveDocument(*p.editor, false);
    EXPECT_EQ(grown.paragraphs[0].runs[0].text, "10.5 pt");
    // Growing starts from the 11 shown, not from the stored 21 half points: 12 points are saved as
    // 24. The indents, set on the same paragraph, are untouched.
    EXPECT_EQ(grown.paragraphs[0].runs[0].format.halfPoints, 24);
    EXPECT_EQ(grown.paragraphs[0].indents, (rtf::Indents{720, 300, -360}));
}

// While a loaded document is unedited, saving all of it returns the source text itself, which
// keeps its table and picture. The first edit ends that, and the output is then written from the
// control's content.
TEST(MyRTFCtrl, TablesAndPicturesPassThroughUntilEdited)
{
    Panel p;
    const std::string source =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\pard\\f0 before\\par"
        "\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell two\\cell\\row"
        "\\pard see {\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a} after}";
    ASSERT_TRUE(StreamInRTF(*p.editor, std::string_view(source)));
    EXPECT_EQ(StreamOutRTF(*p.editor, false), wxString(source));
    p.editor->SetSelection(0, 3);
    EXPECT_EQ(rtf::Read(StreamOutRTF(*p.editor, true).ToStdString()).doc.PlainText(), "bef")
        << "a selection is written from the model";

    p.editor->SetInsertionPoint(p.editor->GetLastPosition());
    // One typed character is enough to make the saved text differ from the source; it must also
    // appear at the end of what is written.
    p.editor->WriteText("!");
    const wxString edited = StreamOutRTF(*p.editor, false);
    EXPECT_NE(edited, wxString(source));
    EXPECT_TRUE(rtf::Read(edited.ToStdString()).doc.PlainText().EndsWith("after!")) << edited;

    // A new document forgets the old source.
    ASSERT_TRUE(StreamInRTF(*p.editor, wxString("{\\rtf1 plain}")));
    EXPECT_EQ(rtf::Read(StreamOutRTF(*p.editor, false).ToStdString()).doc.PlainText(), "plain");
}

// Two levels treat an oversized document differently. StreamInRTF refuses it and leaves the
// control alone, while SetText empties and locks the editor, shows a notice and keeps the document
// for saving.
TEST(MyRTFCtrl, TextPastTheControlsLimitsIsRefusedAndKept)
{
    // One paragraph with more characters than the rich control lays out quickly.
    wxString longLine;
    // Runs until the length is past the limit, as a paragraph of exactly the limit might still be
    // accepted.
    while (longLine.length() <= rtf::kRichEditorLimits.paragraphCharacters)
        longLine += "word word ";
    rtf::Document big{{rtf::Paragraph{rtf::Align::Left, {R(longLine)}}}};
    const wxString bigRtf = wxString::FromAscii(rtf::Write(big).c_str());
    rtf::Document many;
    // The `<=` makes one paragraph more than the limit.
    for (size_t i = 0; i <= rtf::kRichEditorLimits.paragraphs; ++i)
        many.paragraphs.push_back(rtf::Paragraph{rtf::Align::Left, {R("line")}});
    const wxString manyRtf = wxString::FromAscii(rtf::Write(many).c_str());

    Panel p;
    ASSERT_TRUE(p.panel->SetText("{\\rtf1 small}"));
    EXPECT_FALSE(p.panel->IsTooLarge());
    EXPECT_EQ(p.panel->GetNotice(), wxString());
    for (const wxString& refused : {bigRtf, manyRtf}) {
        // Each pass starts from a small document, which also shows that the panel recovers from
        // the refusal before it.
        ASSERT_TRUE(p.panel->SetText("{\\rtf1 small}"));
        EXPECT_FALSE(StreamInRTF(*p.editor, refused));
        EXPECT_EQ(p.editor->GetValue(), "small") << "the control is left as it was";

        EXPECT_FALSE(p.panel->SetText(refused));
        EXPECT_TRUE(p.panel->IsTooLarge());
        EXPECT_TRUE(p.panel->GetNotice().Contains("too large")) << p.panel->GetNotice();
        EXPECT_TRUE(p.editor->IsEmpty());
        // The editor is empty but the document is not, so typing is blocked while the panel holds
        // the refused text.
        EXPECT_FALSE(p.editor->IsEditable());
        // The text is taken from the kept document, as the editor has none to give.
        EXPECT_EQ(p.panel->GetText(false), rtf::Read(rtf::BytesFromText(refused)).doc.PlainText());
        EXPECT_EQ(StreamOutRTF(*p.editor, false), refused) << "saving the panel keeps the document";
    }
    ASSERT_TRUE(p.panel->SetText("{\\rtf1 fits again}"));
    EXPECT_FALSE(p.panel->IsTooLarge());
    EXPECT_EQ(p.panel->GetNotice(), wxString());
    EXPECT_TRUE(p.editor->IsEditable());
    EXPECT_EQ(p.panel->GetText(false), "fits again");

    Panel plain(0);
    wxString lines;
    for (size_t i = 0; i <= rtf::kPlainEditorLimits.paragraphs; ++i)
        lines += "x\n";
    // Plain mode has limits of its own and refuses in the same way: an empty editor, with the full
    // text still returned by GetText.
    EXPECT_FALSE(plain.panel->SetText(lines));
    EXPECT_TRUE(plain.panel->IsTooLarge());
    EXPECT_TRUE(plain.panel->GetEditorText()->IsEmpty());
    EXPECT_EQ(plain.panel->GetText(false), lines);
    EXPECT_TRUE(plain.panel->SetText("short"));
    EXPECT_EQ(plain.panel->GetText(false), "short");
}

// Screenshots: this program draws the panel in the desktop's light theme and
// runs itself again with the dark one.
namespace {

wxString ScreenshotPath(const char* theme)
{
    return testsupport::ScreenshotPath("rtf-editor-panel", std::string(theme) == "dark");
}

// Brightness from 0 (black) to 1 (white), weighted on the raw colour values. It serves for telling
// light from dark, and is not the contrast ratio used above.
double Luminance(const wxColour& c)
{
    return (0.2126 * c.Red() + 0.7152 * c.Green() + 0.0722 * c.Blue()) / 255.0;
}

// Draws the panel in one theme, saves pictures of it and checks their pixels. A failed ASSERT
// leaves only this function, so the calling test goes on with its next step.
void Shoot(const char* theme)
{
    // The panel takes its colours and icons from the program's theme.
    const bool dark = std::string(theme) == "dark";
    SetCurrentUiTheme(UiTheme(dark));
    ApplyThemeToToolkit();
    // Puts the light theme back on every way out, a failed ASSERT included. It is declared before
    // the panel and so runs after the panel is gone.
    struct Restore { ~Restore() { SetCurrentUiTheme(UiTheme(false)); ApplyThemeToToolkit(); } } restore;
    Panel p(1, wxSize(820, 220));
    ASSERT_TRUE(p.Focus());
    const char* sample =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}{\\colortbl;\\red200\\green30\\blue30;"
        "\\red255\\green230\\blue0;}\\pard\\qc\\f0\\fs28\\b Clip editor\\b0\\par"
        "\\pard\\f0\\fs22 Plain, {\\b bold}, {\\i italic}, {\\ul underlined}, {\\strike struck}, "
        "{\\cf1 red} and {\\highlight2 highlighted} text.\\par"
        "\\pard\\qr\\f1\\fs24 Serif, right aligned: Gr\\u246?\\u223?e \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?}";
    // Loads three paragraphs: a centred heading, a left-aligned line with each character style,
    // and a right-aligned serif line with escaped characters.
    ASSERT_TRUE(StreamInRTF(*p.editor, wxString(sample)));
    // The second paragraph starts at position 12, so the selection is "in, bold, itali": one
    // alignment and one size, 11 points, but mixed weight.
    p.editor->SetSelection(15, 30); // half bold: the Bold tool shows mixed
    p.panel->UpdateToolbar();
    ASSERT_TRUE(p.panel->IsToolMixed(MyRTFCtrl::ID_BOLD));
    EXPECT_TRUE(p.panel->GetToolBar()->GetToolState(MyRTFCtrl::ID_ALIGN_LEFT));
    EXPECT_EQ(p.panel->GetSizeBox()->GetValue(), "11");

    int paints = 0;
    // Skip lets the control go on to draw itself; without it this handler would swallow the paint
    // event.
    p.editor->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) { ++paints; e.Skip(); });
    p.frame->Refresh();
    p.frame->Update();
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
    testsupport::Settle(); // the toolbar draws in the same pass

    // The pictures are cropped to this rectangle, so a screen position becomes a picture position
    // by subtracting r.x and r.y.
    const wxRect r = p.panel->GetScreenRect();
    const wxString path = ScreenshotPath(theme);
    // Removes a picture from an earlier run, which could otherwise be loaded and checked in place
    // of a new one.
    if (wxFileExists(path))
        wxRemoveFile(path);
    // ImageMagick's import copies from the root window, so the picture holds what is really on the
    // screen. "+repage" drops the crop's offset from the saved file.
    const auto shot = testsupport::Run({"import", "-window", "root", "-crop",
                                        wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y).ToStdString(),
                                        "+repage", path.ToStdString()},
                                       {}, std::chrono::seconds(20));
    ASSERT_TRUE(shot.finished && shot.exitCode == 0) << shot.err;
    wxImage image;
    ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    // A panel reaching past the screen's edge would give a narrower picture and shift nothing into
    // view, so the checks below would read the wrong place.
    ASSERT_EQ(image.GetWidth(), r.width);

    // The editor's empty lower part is its own background.
    const wxRect er = p.editor->GetScreenRect();
    // Near the bottom right corner, below the three lines of text, where only background is drawn.
    const wxPoint inEditor(er.GetRight() - 30 - r.x, er.GetBottom() - 8 - r.y);
    const wxColour bg = p.editor->GetBackgroundColour();
    const wxColour got(image.GetRed(inEditor.x, inEditor.y), image.GetGreen(inEditor.x, inEditor.y),
                       image.GetBlue(inEditor.x, inEditor.y));
    EXPECT_NEAR(got.Red(), bg.Red(), 8) << theme;
    EXPECT_NEAR(got.Green(), bg.Green(), 8) << theme;
    if (std::string(theme) == "dark")
        EXPECT_LT(Luminance(got), 0.35) << "dark theme draws a dark editor";
    else
        EXPECT_GT(Luminance(got), 0.65) << "light theme draws a light editor";

    // Icons are drawn in the toolbar: enough pixels far from its background.
    const wxRect tr = p.panel->GetToolBar()->GetScreenRect();
    // One pixel inside the toolbar's corner, clear of its icons.
    const wxColour tbg(image.GetRed(tr.x - r.x + 1, tr.y - r.y + 1), image.GetGreen(tr.x - r.x + 1, tr.y - r.y + 1),
                       image.GetBlue(tr.x - r.x + 1, tr.y - r.y + 1));
    const ThemeColour surface = GetUiTheme().SurfaceBackground;
    EXPECT_EQ(FromWx(tbg), surface) << theme << ": the toolbar has the theme's panel background";
    int ink = 0;
    for (int y = tr.y - r.y; y < tr.GetBottom() - r.y && y < image.GetHeight(); ++y)
        for (int x = tr.x - r.x; x < tr.GetRight() - r.x && x < image.GetWidth(); ++x)
            if (std::abs(Luminance(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)))
                         - Luminance(tbg)) > 0.35)
                ++ink;
    EXPECT_GT(ink, 100) << theme << ": the icons stand out from the toolbar";

    // The highlighted word (no colour of its own) is drawn dark on its
    // yellow, in the dark editor too.
    int left = image.GetWidth(), right = -1, top = image.GetHeight(), bottom = -1;
    // Finds the rectangle around all pixels of the exact highlight colour, which is the second
    // entry of the sample's colour table.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 230 && image.GetBlue(x, y) == 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The bounds start inside out (right at -1), so they stay in the wrong order when no pixel
    // matched.
    ASSERT_GE(right, left) << theme << ": no highlight on the screen";
    // The yellow itself has a brightness of about 0.86 and falls between the two thresholds, so it
    // counts as neither dark nor light ink.
    int darkInk = 0, lightInk = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double l = Luminance(wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)));
            darkInk += l < 0.3 ? 1 : 0;
            lightInk += l > 0.95 ? 1 : 0;
        }
    EXPECT_GT(darkInk, 40) << theme << ": the highlighted text is not drawn dark";
    // A few light pixels are tolerated: with 80 dark ones, up to 19.
    EXPECT_LT(lightInk, darkInk / 4) << theme << ": white text on the highlight";

    // A text past the control's limits: the notice above the empty editor.
    rtf::Document many;
    for (size_t i = 0; i <= rtf::kRichEditorLimits.paragraphs; ++i)
        many.paragraphs.push_back(rtf::Paragraph{rtf::Align::Left, {R("line")}});
    ASSERT_FALSE(p.panel->SetText(wxString::FromAscii(rtf::Write(many).c_str())));
    // The notice appears only after the refusal, so a fresh paint is awaited before the second
    // picture.
    ASSERT_TRUE(testsupport::WaitPainted(p.frame));
    const wxString noticePath = testsupport::ScreenshotPath("rtf-editor-panel-too-large", dark);
    const auto noticeShot = testsupport::Run({"import", "-window", "root", "-crop",
                                              wxString::Format("%dx%d+%d+%d", r.width, r.height, r.x, r.y).ToStdString(),
                                              "+repage", noticePath.ToStdString()},
                                             {}, std::chrono::seconds(20));
    ASSERT_TRUE(noticeShot.finished && noticeShot.exitCode == 0) << noticeShot.err;
    wxImage notice;
    ASSERT_TRUE(notice.LoadFile(noticePath, wxBITMAP_TYPE_PNG));
    wxWindow* label = nullptr;
    // The notice is the panel's shown static text; a hidden one is passed over.
    for (wxWindow* w : p.panel->GetChildren())
        if (wxDynamicCast(w, wxStaticText) && w->IsShown())
            label = w;
    ASSERT_NE(label, nullptr);
    const wxRect nr = label->GetScreenRect();
    // The picture must reach past the label's right edge, or the loop below would read outside it.
    ASSERT_LE(nr.GetRight() - r.x, notice.GetWidth());
    const wxColour nbg = p.panel->GetBackgroundColour();
    int text = 0;
    for (int y = nr.y - r.y; y < nr.GetBottom() - r.y; ++y)
        for (int x = nr.x - r.x; x < nr.GetRight() - r.x; ++x)
            if (std::abs(Luminance(wxColour(notice.GetRed(x, y), notice.GetGreen(x, y), notice.GetBlue(x, y)))
                         - Luminance(nbg)) > 0.35)
                ++text;
    EXPECT_GT(text, 200) << theme << ": the notice is drawn readable on the panel";
}

} // namespace

// One test, two processes: the first draws the light theme and starts the second, which draws the
// dark one.
TEST(MyRTFCtrlScreenshot, LightAndDark)
{
    // The pictures are PNG files, which wxImage can load only once its handler is registered.
    wxInitAllImageHandlers();
    // Set only for the second run, which draws the theme it names and returns; without that return
    // each run would start another.
    const char* child = std::getenv("KESTRIVON_RTF_SCREENSHOT_THEME");
    if (child) {
        Shoot(child);
        return;
    }
    Shoot("light");
    // GTK takes its theme at start-up: the dark picture comes from a second run.
    char self[4096] = {};
    // readlink does not end the path with a zero. The cleared buffer, read one byte short,
    // supplies it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    setenv("GTK_THEME", "Adwaita:dark", 1);
    setenv("KESTRIVON_RTF_SCREENSHOT_THEME", "dark", 1);
    // The filter limits the second run to this test, so the rest of the suite is not repeated.
    const auto run = testsupport::Run({self, "--gtest_filter=MyRTFCtrlScreenshot.LightAndDark"}, {},
                                      std::chrono::seconds(60));
    // The variables are removed again, so later tests and the programs they start do not get the
    // dark theme.
    unsetenv("GTK_THEME");
    unsetenv("KESTRIVON_RTF_SCREENSHOT_THEME");
    // Failures in the second run reach this one only as its exit code, so its output is added to
    // the message.
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.out << run.err;
}
