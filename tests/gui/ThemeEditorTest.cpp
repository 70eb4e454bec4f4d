// Theme manager and editor under the headless session: the editor's name
// checks and contrast warning driven through its controls, the manager's
// commands, and screenshots of both dialogs in the light and dark theme.

#include "gui/MessageBoxWatch.h"
#include "gui/ThemedConfigTest.h"
#include "core/theme/ThemeEditing.h"
#include "core/theme/UiTheme.h"
#include "kit/FitDialogToDisplay.h"
#include "kit/ThemedMenus.h"
#include "kit/ThemeEditor.h"
#include "kit/ThemeManager.h"
#include "kit/ThemePreview.h"
#include "kit/UiThemeSetup.h"
#include "platform/ScreenCapture.h"
#include "support/FindButton.h"
#include "support/EventWait.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>

using testsupport::FindButton;

namespace {

const wxString kWarning = "Text and background may be hard to distinguish.";

// Answers every modal dialog without showing it, recording message texts.
class DialogAnswers : public wxModalDialogHook
{
public:
    explicit DialogAnswers(std::function<int(wxDialog*)> answer) : m_answer(std::move(answer)) { Register(); }
    ~DialogAnswers() override { Unregister(); }
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            messages.push_back(box->GetMessage());
        return m_answer(dialog);
    }
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> m_answer;
};

class ThemeDialogs : public ThemedConfigTest
{
protected:
    const char* ThemeName() const { return GetParam() ? "dark" : "light"; }
};

UserUiTheme MakeTheme(const char* id, const char* name, bool dark)
{
    UserUiTheme t;
    t.id = id;
    t.name = name;
    t.colours = UiTheme(dark);
    t.original = t.colours;
    return t;
}

// The warning as the user reads it, without the line breaks of its wrapping.
wxString Warning(const ThemeEditor& editor)
{
    wxString text = editor.GetWarningLabel()->GetLabel();
    text.Replace("\n", " ");
    return text;
}

void Click(wxWindow* button)
{
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->ProcessWindowEvent(e);
}

void PickColour(wxColourPickerCtrl* picker, const wxColour& colour)
{
    picker->SetColour(colour);
    wxColourPickerEvent e(picker, picker->GetId(), colour);
    picker->ProcessWindowEvent(e);
}

size_t RoleIndex(const char* key)
{
    const auto& roles = GetUiThemeRoles();
    for (size_t i = 0; i < roles.size(); ++i)
        if (wxString(roles[i].key) == key)
            return i;
    ADD_FAILURE() << key;
    return 0;
}

// Shows a dialog modelessly and waits until it is on the screen and painted.
void ShowAndWait(wxDialog* dialog, wxWindow* painted)
{
    auto paints = std::make_shared<int>(0);
    painted->Bind(wxEVT_PAINT, [paints](wxPaintEvent& e) { ++*paints; e.Skip(); });
    dialog->Show();
    dialog->Raise();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return dialog->IsShownOnScreen() && *paints > 0; }));
}

struct Capture
{
    wxRect rect;
    std::vector<std::uint8_t> rgb;
    ThemeColour At(const wxPoint& screen) const
    {
        const size_t i = (size_t(screen.y - rect.y) * rect.width + size_t(screen.x - rect.x)) * 3;
        return ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

Capture Shoot(wxWindow* window, const wxString& name)
{
    const wxRect r = window->GetScreenRect();
    Capture c{r, platform::CaptureScreen({r.x, r.y, r.width, r.height})};
    EXPECT_TRUE(testsupport::SaveScreenshot(name, c.rgb, r.width, r.height));
    return c;
}

TEST_P(ThemeDialogs, EditorNameChecks)
{
    const std::vector<UserUiTheme> themes = {MakeTheme("theme1", "Ocean", false), MakeTheme("theme2", "Forest", true)};
    ThemeEditor editor(nullptr, themes[0], themes);
    ShowAndWait(&editor, editor.GetPreview());
    DialogAnswers answers([](wxDialog*) { return wxID_OK; });
    wxButton* save = FindButton(&editor, "Save and apply");
    ASSERT_TRUE(save);

    struct Case { const char* typed; const char* message; };
    const Case refused[] = {
        {"   ", "Enter a name for the theme."},
        {"  dark ", "Choose a name different from the built-in themes."},
        {"FOREST", "A theme with this name already exists."},
    };
    for (const Case& c : refused) {
        editor.GetNameField()->SetFocus();
        editor.GetNameField()->ChangeValue(c.typed);
        editor.GetAppearanceChoice()->SetFocus(); // the check must bring the focus back
        answers.messages.clear();
        Click(save);
        ASSERT_EQ(answers.messages.size(), 1u) << c.typed;
        EXPECT_EQ(answers.messages[0], c.message);
        EXPECT_TRUE(editor.IsShown()) << c.typed;
        EXPECT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == editor.GetNameField(); }))
            << "the name field gets the focus back after: " << c.typed;
    }

    // Its own name in another case, with blanks around it, is accepted and stored trimmed.
    answers.messages.clear();
    editor.GetNameField()->ChangeValue("  OCEAN ");
    Click(save);
    EXPECT_TRUE(answers.messages.empty());
    EXPECT_FALSE(editor.IsShown());
    EXPECT_EQ(editor.GetReturnCode(), wxID_OK);
    EXPECT_EQ(editor.GetTheme().name, "OCEAN");
}

// The refusal is a message box with its icon and its whole caption.
TEST_P(ThemeDialogs, EditorNameRefusalShowsItsIcon)
{
    const std::vector<UserUiTheme> themes = {MakeTheme("theme1", "Ocean", false)};
    ThemeEditor editor(nullptr, themes[0], themes);
    ShowAndWait(&editor, editor.GetPreview());
    editor.GetNameField()->ChangeValue("   ");
    kittest::BoxWatch watch(std::string("theme-name-refused-") + ThemeName(), wxID_OK);
    Click(FindButton(&editor, "Save and apply"));
    EXPECT_EQ(watch.seen.title, "Theme");
    EXPECT_TRUE(watch.seen.icon);
    EXPECT_EQ(watch.seen.iconStyle, wxICON_INFORMATION);
    EXPECT_GT(watch.seen.rect.width, watch.seen.titleWidth + 100);
    EXPECT_TRUE(editor.IsShown());
}

TEST_P(ThemeDialogs, EditorContrastWarningAndResets)
{
    const std::vector<UserUiTheme> themes = {MakeTheme("theme1", "Ocean", false)};
    ThemeEditor editor(nullptr, themes[0], themes);
    ShowAndWait(&editor, editor.GetPreview());
    const auto& pickers = editor.GetPickers();
    ASSERT_EQ(pickers.size(), GetUiThemeRoles().size());
    EXPECT_EQ(pickers[RoleIndex("Accent")]->GetName(), "Accent");
    EXPECT_TRUE(Warning(editor).empty());

    // Text equal to the panel background: the warning shows at once.
    const wxColour surface = ToWx(themes[0].colours.SurfaceBackground);
    PickColour(pickers[RoleIndex("Text")], surface);
    EXPECT_EQ(editor.GetTheme().colours.Text, themes[0].colours.SurfaceBackground);
    EXPECT_EQ(Warning(editor), kWarning);

    // The row's Reset takes the original colour back, and the picker shows it.
    wxWindow* textRow = pickers[RoleIndex("Text")]->GetParent();
    std::vector<wxButton*> resets;
    for (wxWindow* w : textRow->GetChildren())
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel() == "Reset")
            resets.push_back(b);
    ASSERT_EQ(resets.size(), GetUiThemeRoles().size());
    Click(resets[RoleIndex("Text")]);
    EXPECT_EQ(editor.GetTheme().colours.Text, themes[0].original.Text);
    EXPECT_EQ(FromWx(pickers[RoleIndex("Text")]->GetColour()), themes[0].original.Text);
    EXPECT_TRUE(Warning(editor).empty());

    // An accent of about 3.2 against the field background needs no warning; 2.9 does.
    PickColour(pickers[RoleIndex("Accent")], wxColour(143, 143, 143));
    EXPECT_TRUE(Warning(editor).empty());
    PickColour(pickers[RoleIndex("Accent")], wxColour(150, 150, 150));
    EXPECT_EQ(Warning(editor), kWarning);

    // The appearance choice sets the dark flag; "Reset all colors" restores flag, choice and pickers.
    wxChoice* appearance = editor.GetAppearanceChoice();
    appearance->SetSelection(1);
    wxCommandEvent pick(wxEVT_CHOICE, appearance->GetId());
    pick.SetEventObject(appearance);
    pick.SetInt(1);
    appearance->ProcessWindowEvent(pick);
    EXPECT_TRUE(editor.GetTheme().colours.dark);
    Click(FindButton(&editor, "Reset all colors"));
    EXPECT_FALSE(editor.GetTheme().colours.dark);
    EXPECT_EQ(appearance->GetSelection(), 0);
    EXPECT_EQ(editor.GetTheme().colours, themes[0].original);
    EXPECT_EQ(FromWx(pickers[RoleIndex("Accent")]->GetColour()), themes[0].original.Accent);
    EXPECT_TRUE(Warning(editor).empty());
}

TEST_P(ThemeDialogs, ManagerCreateEditDelete)
{
    std::vector<UserUiTheme> themes = {MakeTheme("theme1", "New theme", false), MakeTheme("theme3", "new theme 2", true)};

    {   // A builtinSelection of 5 and an unknown id select "Dark"; Edit and Delete need a user theme.
        ThemeManager manager(nullptr, themes, 5, "theme9");
        EXPECT_EQ(manager.GetList()->GetSelection(), 2);
        EXPECT_EQ(manager.GetList()->GetCount(), 5u);
        EXPECT_EQ(manager.GetList()->GetString(3), "New theme");
        EXPECT_EQ(manager.SelectedUserThemeIndex(), -1);
    }
    {   // Create from the selected user theme: its colours, the next free id and name; saved at once.
        ThemeManager manager(nullptr, themes, 0, "theme3");
        ShowAndWait(&manager, &manager);
        EXPECT_EQ(manager.GetList()->GetSelection(), 4);
        DialogAnswers answers([](wxDialog* d) { return dynamic_cast<ThemeEditor*>(d) ? wxID_OK : wxID_NONE; });
        Click(FindButton(&manager, "Create from selected"));
        ASSERT_EQ(manager.GetThemes().size(), 3u);
        const UserUiTheme& made = manager.GetThemes().back();
        EXPECT_EQ(made.id, "theme2");
        EXPECT_EQ(made.name, "New theme 3");
        EXPECT_EQ(made.colours, themes[1].colours);
        EXPECT_EQ(made.original, themes[1].colours);
        EXPECT_EQ(manager.GetSelectedId(), "theme2");
        EXPECT_TRUE(manager.SelectionChanged());
        EXPECT_TRUE(manager.Apply());
        EXPECT_FALSE(manager.IsShown());
        EXPECT_EQ(manager.GetReturnCode(), wxID_OK);
    }
    {   // From "System" with no user themes: theme1, "New theme", the system's appearance and accent.
        ThemeManager manager(nullptr, {}, 0, "");
        const UserUiTheme made = manager.NewThemeFrom(0);
        EXPECT_EQ(made.id, "theme1");
        EXPECT_EQ(made.name, "New theme");
        EXPECT_EQ(made.colours, MakeSystemUiTheme(IsSystemAppearanceDark()));
        EXPECT_EQ(manager.NewThemeFrom(2).colours.dark, true);
        EXPECT_EQ(manager.NewThemeFrom(-1).colours.dark, false);
    }
    {   // Deleting another theme leaves the choice; deleting the chosen one clears it. No keeps it.
        ThemeManager manager(nullptr, themes, 0, "theme3");
        int answer = wxID_NO;
        DialogAnswers answers([&](wxDialog*) { return answer; });
        wxButton* remove = FindButton(&manager, "Delete");
        Click(remove);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0], "Delete theme 'new theme 2'?");
        EXPECT_EQ(manager.GetThemes().size(), 2u);

        answer = wxID_YES;
        manager.GetList()->SetSelection(3);
        Click(remove);
        EXPECT_EQ(manager.GetThemes().size(), 1u);
        EXPECT_EQ(manager.GetSelectedId(), "theme3");
        EXPECT_FALSE(manager.SelectionChanged());
        EXPECT_EQ(manager.GetList()->GetSelection(), 0) << "after a delete the list selects System";

        manager.GetList()->SetSelection(3);
        Click(remove);
        EXPECT_TRUE(manager.GetThemes().empty());
        EXPECT_TRUE(manager.GetSelectedId().empty());
        EXPECT_TRUE(manager.SelectionChanged());
        EXPECT_FALSE(manager.Apply());
    }
}

TEST_P(ThemeDialogs, ManagerScreenshot)
{
    const std::vector<UserUiTheme> themes = {MakeTheme("theme1", "Ocean", false), MakeTheme("theme2", "Night", true)};
    ThemeManager manager(nullptr, themes, 1, "theme2");
    ShowAndWait(&manager, &manager);
    ASSERT_TRUE(testsupport::WaitPainted(&manager)); // native frame and list drawing
    const Capture c = Shoot(&manager, wxString("theme-manager-") + ThemeName());
    // The dialog's own background, just inside its bottom-left corner below the buttons.
    const wxPoint inside = manager.ClientToScreen(wxPoint(3, manager.GetClientSize().y - 3));
    EXPECT_EQ(c.At(inside), GetUiTheme().WindowBackground) << ThemeName();
}

TEST_P(ThemeDialogs, EditorScreenshot)
{
    std::vector<UserUiTheme> themes = {MakeTheme("theme1", "Ocean", GetParam())};
    themes[0].colours.Accent = ThemeColour(0, 120, 110);
    if (GetParam())
        themes[0].colours.Accent = ThemeColour(90, 210, 190);
    ThemeEditor editor(nullptr, themes[0], themes);
    ShowAndWait(&editor, editor.GetPreview());
    // Show the warning in the picture: text on the selection too faint.
    PickColour(editor.GetPickers()[RoleIndex("Selection")], ToWx(editor.GetTheme().colours.SecondaryText));
    ASSERT_EQ(Warning(editor), kWarning);
    auto paints = std::make_shared<int>(0);
    editor.GetPreview()->Bind(wxEVT_PAINT, [paints](wxPaintEvent& e) { ++*paints; e.Skip(); });
    editor.Refresh();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return *paints > 0; }));
    ASSERT_TRUE(testsupport::Settle());
    const Capture c = Shoot(&editor, wxString("theme-editor-") + ThemeName());

    // The preview paints in the edited colours: its corner, the card and the selected row.
    ThemePreview* preview = editor.GetPreview();
    const UiTheme& edited = editor.GetTheme().colours;
    const int m = preview->FromDIP(12), L = preview->FromDIP(32);
    EXPECT_EQ(c.At(preview->ClientToScreen(wxPoint(2, 2))), edited.WindowBackground);
    EXPECT_EQ(c.At(preview->ClientToScreen(wxPoint(m + 4, m + L + 4 + L / 2))), edited.SurfaceBackground);
    EXPECT_EQ(c.At(preview->ClientToScreen(wxPoint(preview->GetClientSize().x - 2 * m - 4, 2 * m + 3 * L + 2))),
              edited.Selection);
    EXPECT_EQ(c.At(preview->ClientToScreen(wxPoint(2 * m + 1, 2 * m + 3 * L + 2))), edited.Accent);
    // The dialog's own background in the running theme, and a warning that is not clipped.
    EXPECT_EQ(c.At(editor.ClientToScreen(wxPoint(3, 3))), GetUiTheme().WindowBackground);
    const wxStaticText* warning = editor.GetWarningLabel();
    EXPECT_GE(warning->GetSize().y, warning->GetBestSize().y);
}

TEST(FitDialogToDisplay, LimitsAndKeepsInside)
{
    const wxRect area(100, 50, 800, 600); // x 100..899, y 50..649
    EXPECT_EQ(LimitSizeToArea(wxSize(860, 680), area), wxSize(800, 600));
    EXPECT_EQ(LimitSizeToArea(wxSize(490, 420), area), wxSize(490, 420));
    struct Case { wxPoint pos; wxSize size; wxPoint want; };
    const Case cases[] = {
        {{300, 200}, {490, 420}, {300, 200}}, // inside: unchanged
        {{700, 400}, {490, 420}, {410, 230}}, // past the right and bottom edges
        {{0, -20}, {490, 420}, {100, 50}},    // past the left and top edges
        {{50, 10}, {1000, 700}, {100, 50}},   // larger than the area: the top-left corner shows
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepInsideArea(c.pos, c.size, area), c.want) << c.pos.x << "," << c.pos.y;
}

// A dialog laid out for a smaller font grows about its centre, never
// shrinks, and stays inside the work area.
TEST(FitDialogToDisplay, GrowsAboutItsCentre)
{
    const wxRect area(100, 50, 800, 600); // x 100..899, y 50..649
    struct Case
    {
        const char* what;
        wxRect now;
        wxSize needed;
        wxRect want;
    };
    const Case cases[] = {
        {"room enough: unchanged", {300, 200, 400, 200}, {300, 150}, {300, 200, 400, 200}},
        {"wider and taller: about the centre", {300, 200, 400, 200}, {480, 260}, {260, 170, 480, 260}},
        {"only taller: the width kept", {300, 200, 400, 200}, {100, 300}, {300, 150, 400, 300}},
        {"at the right edge: moved back inside", {500, 200, 400, 200}, {600, 200}, {300, 200, 600, 200}},
        {"more than the area: the area", {300, 200, 400, 200}, {1000, 900}, {100, 50, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GrowAboutCentre(c.now, c.needed, area), c.want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ThemeDialogs, testsupport::LightAndDark(), testsupport::LightOrDark);

} // namespace
