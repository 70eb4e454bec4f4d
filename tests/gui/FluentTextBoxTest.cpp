// Text box and search box on the screen: text-change calls and events, the
// underline following the focus, slots that keep the text in place, the
// clear button following the text, the choices popup picked by key and by
// mouse; screenshots.

#include "KitShots.h"

#include "kit/FluentIconButton.h"
#include "kit/FluentIcons.h"
#include "kit/FluentSearchBox.h"

#include <wx/button.h>

#include <array>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

// Counts the calls of the text-change hook apart from wxEVT_TEXT, which the fixture logs itself.
// The two differ for ChangeValue, which reaches the hook but sends no event.
class CountingBox : public FluentTextCtrl
{
public:
    using FluentTextCtrl::FluentTextCtrl;
    void OnTextChanged() override
    {
        ++changes;
        // The base call keeps the box's own reaction to a text change in place, so the counter
        // does not alter what is tested.
        FluentTextCtrl::OnTextChanged();
    }
    int changes = 0;
};

// Puts a plain text box, two search boxes and a button in one column. The button gives the focus
// somewhere to go outside the boxes.
class TextBoxes : public KitTest
{
protected:
    // Every test calls this first. It returns with the focus on the button and the first box drawn
    // with its unfocused underline, so later focus and colour changes start from a known state.
    void Build()
    {
        MakeFrame(wxSize(460, 260), "Text boxes");
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(ToWx(GetUiTheme().WindowBackground));
        auto* col = new wxBoxSizer(wxVERTICAL);
        box = new CountingBox(panel, 701, "Label text");
        search = new FluentSearchBox(panel, 702, "Type to search...", true);
        apps = new FluentSearchBox(panel, 703, "Application", false);
        // The temporary array lives until the end of this statement, long enough for wxArrayString
        // to copy the strings. Their order gives the indexes used later: firefox 0, Kate 1, xterm
        // 2.
        apps->SetChoices(wxArrayString(3, std::array<wxString, 3>{"firefox", "Kate", "xterm"}.data()));
        other = new wxButton(panel, wxID_ANY, "Elsewhere");
        for (wxWindow* w : std::initializer_list<wxWindow*>{box, search, apps, other})
            col->Add(w, 0, wxEXPAND | wxALL, 8);
        panel->SetSizer(col);
        // wxEVT_TEXT is a command event and travels up to the parent, so one handler on the panel
        // logs the ids of the three boxes in order of arrival.
        panel->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { texts.push_back(e.GetId()); });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(panel, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
        ShowFrame();
        other->SetFocus();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return other->HasFocus(); }));
        ASSERT_TRUE(WaitUnderline(box, GetUiTheme().ControlUnderline, 1));
    }
    // The bottom rows of a box in the middle: `rows` rows of `c`.
    bool WaitUnderline(wxWindow* w, const ThemeColour& c, int rows)
    {
        // Painting follows a focus change with some delay, so the screen is captured again until
        // it matches. A failed capture counts as not yet.
        return testsupport::PumpUntil([&] {
            const wxRect r = w->GetScreenRect();
            const Shot s = Capture({r.x, r.y, r.width, r.height});
            if (!s.Ok())
                return false;
            // Reads one column at half the width. With r.y = 10 and a height of 32 the bottom row
            // is 41; for rows = 2 the rows 41 and 40 must match.
            const int x = r.x + r.width / 2, bottom = r.y + r.height - 1;
            for (int i = 0; i < rows; ++i)
                if (s.At(x, bottom - i) != c)
                    return false;
            // The row above must differ, which makes the thickness exact: a line thicker than
            // asked for, or a box filled with the colour, does not pass.
            return s.At(x, bottom - rows) != c;
        });
    }
    // Gives screen coordinates, which is what the mouse simulator expects.
    wxPoint Centre(wxWindow* w) { return w->GetScreenRect().GetPosition() + w->GetSize() / 2; }

    wxPanel* panel = nullptr;
    CountingBox* box = nullptr;
    FluentSearchBox* search = nullptr;
    FluentSearchBox* apps = nullptr;
    wxButton* other = nullptr;
    // Ids of the boxes that sent wxEVT_TEXT. Tests clear it before a step whose events they count.
    std::vector<int> texts;
};

TEST_P(TextBoxes, TextChangesFocusAndSlots)
{
    Build();
    const UiTheme& theme = GetUiTheme();
    // Clicking the plate beside the editor focuses the editor.
    const wxPoint beside = box->ClientToScreen(wxPoint(4, box->GetClientSize().y / 2));
    wxUIActionSimulator sim;
    sim.MouseMove(beside);
    sim.MouseClick();
    // Simulated keys go to the focused window, so the focus must have arrived before anything is
    // typed.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return box->GetEditor()->HasFocus(); }));
    EXPECT_TRUE(WaitUnderline(box, theme.Accent, box->FromDIP(2))) << "no accent underline";

    sim.Char('k');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return box->changes == 1; }));
    EXPECT_EQ(texts, std::vector<int>{701});
    // SetValue raises both the hook and an event, ChangeValue the hook alone. With the typed key
    // that makes three changes but two logged ids. Both calls act at once, so no waiting is
    // needed.
    box->GetEditor()->SetValue("set");
    EXPECT_EQ(box->changes, 2);
    box->GetEditor()->ChangeValue("changed");
    EXPECT_EQ(box->changes, 3);
    EXPECT_EQ(texts, (std::vector<int>{701, 701})) << "ChangeValue sent an event";

    // Pads: 10 without a left picture, 36 with; a hidden button keeps its pad.
    EXPECT_EQ(box->GetEditor()->GetPosition().x, box->FromDIP(10));
    int clicked = 0;
    box->SetRightButton(FluentIcons::Get(FLUENT_DISMISS_16_REGULAR, box->FromDIP(16)), "Reset", [&] { ++clicked; });
    // A null callback makes the left slot a mere picture: the editor still moves from 10 to 36 DIP
    // to make room, but the button window stays hidden.
    box->SetLeftButton(FluentIcons::Get(FLUENT_SEARCH_16_REGULAR, box->FromDIP(16)), "", nullptr);
    EXPECT_EQ(box->GetEditor()->GetPosition().x, box->FromDIP(36));
    EXPECT_FALSE(box->LeftButton()->IsShown()) << "a static icon is no button";
    ASSERT_TRUE(box->RightButton()->IsShown());
    // Taken while the right button is shown, to be compared after it is hidden.
    const wxRect editorRect = box->GetEditor()->GetRect();
    box->RightButton()->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return box->RightButton()->HasFocus(); }));
    EXPECT_TRUE(WaitUnderline(box, theme.Accent, box->FromDIP(2))) << "a slot button's focus counts";
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return clicked == 1; }));
    // The button is hidden while it holds the focus. The box must hand the focus to the editor at
    // once, or the keyboard would be left on an invisible window.
    box->ShowRightButton(false);
    EXPECT_FALSE(box->RightButton()->IsShown());
    EXPECT_TRUE(box->GetEditor()->HasFocus()) << "the focus did not move to the editor";
    EXPECT_EQ(box->GetEditor()->GetRect(), editorRect);

    other->SetFocus();
    EXPECT_TRUE(WaitUnderline(box, theme.ControlUnderline, 1));
}

TEST_P(TextBoxes, ClearButtonFollowsTheText)
{
    Build();
    EXPECT_FALSE(search->RightButton()->IsShown());
    // Taken while the clear button is hidden. Its slot is reserved from the start, so the editor
    // must have the same rectangle after the button has come and gone.
    const wxRect editorRect = search->GetEditor()->GetRect();
    // The focus is given to the box but must arrive in the editor inside it.
    search->SetFocus();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return search->GetEditor()->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char('q');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return search->RightButton()->IsShown(); }));
    sim.Char(WXK_BACK);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !search->RightButton()->IsShown(); }));
    EXPECT_EQ(search->GetEditor()->GetRect(), editorRect) << "the text moved";

    // ChangeValue sends no wxEVT_TEXT, so the button can't depend on that event to appear. It must
    // be shown by the time the call returns.
    search->GetEditor()->ChangeValue("from the program");
    EXPECT_TRUE(search->RightButton()->IsShown());
    // The typed letter and the backspace have logged ids too; without them the check below proves
    // that one click on the button sends one event.
    texts.clear();
    sim.MouseMove(Centre(search->RightButton()));
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return search->GetEditor()->IsEmpty(); }));
    EXPECT_EQ(texts, std::vector<int>{702});
    EXPECT_TRUE(search->GetEditor()->HasFocus());
    EXPECT_FALSE(search->RightButton()->IsShown());
}

TEST_P(TextBoxes, ChoicesPickedByKeyAndMouseAndEscapeKeepsText)
{
    Build();
    ASSERT_TRUE(apps->LeftButton()->IsShown()) << "no chevron";
    // Differs from the choice Kate in case alone, so the list should open with index 1 selected.
    apps->GetEditor()->ChangeValue("KATE");
    wxUIActionSimulator sim;
    sim.MouseMove(Centre(apps->LeftButton()));
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup() && apps->OpenPopup()->IsShown(); }));
    SearchChoicesList* list = apps->OpenPopup()->List();
    EXPECT_EQ(list->GetSelection(), 1) << "the case-blind match is not selected";
    const wxRect pr = apps->OpenPopup()->GetScreenRect();
    // GetBottom is the last row inside the box, so adding 1 puts the popup directly below it with
    // neither gap nor overlap.
    EXPECT_EQ(pr.y, apps->GetScreenRect().GetBottom() + 1);
    EXPECT_GE(pr.width, apps->GetSize().x);
    // Escape must reach the list and not the editor, so the key waits for the focus.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list->HasFocus(); }));
    Shot shot = Capture(ScreenRectOf(frame));
    shot.Save(ShotName("searchbox-choices", GetParam()));

    // Escape: closed, text unchanged, focus back in the box.
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup() == nullptr; }));
    EXPECT_EQ(apps->GetEditor()->GetValue(), "KATE");
    // The focus may come back after the popup is gone, so it gets a wait of its own.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return apps->GetEditor()->HasFocus(); }));

    // Down + Enter picks the next choice and sends one wxEVT_TEXT.
    sim.MouseMove(Centre(apps->LeftButton()));
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup() && apps->OpenPopup()->List()->HasFocus(); }));
    texts.clear();
    // The text is still KATE, so the list opens at index 1 and one step down reaches 2, xterm.
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup()->List()->GetSelection() == 2; }));
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup() == nullptr; }));
    EXPECT_EQ(apps->GetEditor()->GetValue(), "xterm");
    EXPECT_EQ(texts, std::vector<int>{703});
    // The caret goes behind the picked text: xterm has 5 characters.
    EXPECT_EQ(apps->GetEditor()->GetInsertionPoint(), 5);

    // A click on the first item picks it.
    sim.MouseMove(Centre(apps->LeftButton()));
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup() && apps->OpenPopup()->IsShown(); }));
    // The popup was closed and opened again, so the list is fetched anew; the earlier pointer
    // belonged to the popup that has gone.
    list = apps->OpenPopup()->List();
    // Half an item height down is the middle of the first row. Hovering selects it, and the click
    // waits until the selection has become 0.
    sim.MouseMove(list->ClientToScreen(wxPoint(40, list->ItemHeight() / 2)));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return list->GetSelection() == 0; })) << "no hover selection";
    sim.MouseClick();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return apps->OpenPopup() == nullptr; }));
    EXPECT_EQ(apps->GetEditor()->GetValue(), "firefox");
}

TEST_P(TextBoxes, Screenshot)
{
    Build();
    search->GetEditor()->ChangeValue("clipboard");
    const UiTheme& theme = GetUiTheme();
    search->SetFocus();
    // The checks below read a single capture, so the focus change must be on the screen first.
    ASSERT_TRUE(WaitUnderline(search, theme.Accent, search->FromDIP(2)));
    const Shot shot = Capture(ScreenRectOf(panel));
    shot.Save(ShotName("textbox", GetParam()));
    // The box's plate and its border.
    const wxRect r = box->GetScreenRect();
    EXPECT_EQ(shot.At(r.x + r.width - 4, r.y + r.height / 2), theme.ControlBackground);
    EXPECT_EQ(shot.At(r.x + r.width / 2, r.y), theme.Border);
    // The hint is painted (not clipped away): the editor shows more than its background.
    const wxRect er = box->GetEditor()->GetScreenRect();
    // More than 20 pixels unlike the background means that glyphs were drawn, since the editor is
    // empty and has no focus.
    EXPECT_GT(shot.CountOther({er.x, er.y, er.width, er.height}, theme.ControlBackground), 20);
    EXPECT_GE(box->GetSize().y, box->GetEditor()->GetBestSize().y + 8) << "the editor is squeezed";
}

// Each test runs five times: both theme values at scales 1.0 and 1.5, and the first one also at
// 0.75.
INSTANTIATE_TEST_SUITE_P(Themes, TextBoxes,
                         ::testing::Values(ThemeScale{false, 1.0}, ThemeScale{true, 1.0}, ThemeScale{false, 1.5},
                                           ThemeScale{true, 1.5}, ThemeScale{false, 0.75}),
                         ParamName);

} // namespace
