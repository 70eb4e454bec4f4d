// Every key rule of the history tab as one table.

#include "core/history/HistoryKeys.h"

#include <gtest/gtest.h>

namespace {

using namespace historykeys;

// Modifier masks kept short so that a table row fits on one line. They are wxMOD_ bit flags joined
// with OR, so a combination without its own name is built the same way in the row, as the Windows
// key row does with C | wxMOD_META.
constexpr int N = wxMOD_NONE, S = wxMOD_SHIFT, C = wxMOD_CONTROL, CS = wxMOD_CONTROL | wxMOD_SHIFT,
              CAS = wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT, A = wxMOD_ALT, CA = wxMOD_CONTROL | wxMOD_ALT;

// One row of the table: the key event that goes in and the result that must come out. It stays a
// plain aggregate, so a row is a brace list in member order and may leave out the last member.
struct Case
{
    // Added to both checks of the row. All rows run inside a single test, so this text is what
    // tells which one failed.
    const char* name;
    int key;
    int mods;
    // Where the key was pressed. The same key can end differently by source: Ctrl+V pastes into
    // the search from List but is skipped from SearchBox.
    Source source;
    // Compared as a whole, so a field that a row leaves out must come back from Decide with its
    // default value.
    KeyResult expected;
    // Changes the state the rule depends on, such as godMode or labels. Null leaves the KeyInput
    // defaults, so those defaults are tested too: Ctrl+1 is a shortcut without any setup, and is
    // skipped once useShortcuts is false. It is a plain function pointer, so the lambdas in the
    // table cannot capture anything.
    void (*setup)(KeyInput&) = nullptr;
};

// Command ids stand in the table as literal numbers, so a rule that returns another id fails its
// row.
KeyResult Cmd(int id) { return {Action::QueueCommand, id}; }
// Kept apart from Cmd because the action is part of the comparison: the right id queued as a
// command instead of a button still fails.
KeyResult Btn(int id) { return {Action::QueueButton, id}; }
// For results that carry nothing but the action; the remaining fields keep their defaults.
KeyResult Act(Action a) { return {a}; }

TEST(HistoryKeys, RuleTable)
{
    // Two groups of rows count positions. Shortcut rows expect a zero-based place in the shortcut
    // list: Ctrl+3 gives 2, and with the list "1C" the key C gives 1 and wins over copying.
    // Ctrl+Shift+digit rows expect consecutive view ids: 1 gives 11234 and 3 gives 11236, then
    // labels start at 4 with 11237, 9 gives 11242 and 0 follows as the tenth key with 11243. A
    // label key counts only if that label exists, so 0 needs seven labels and is skipped with six.
    const Case cases[] = {
        {"Ctrl+V in the list pastes into the search", 'V', C, Source::List, Act(Action::PasteIntoSearch)},
        {"Shift+Insert in the list too", WXK_INSERT, S, Source::List, Act(Action::PasteIntoSearch)},
        {"Ctrl+V in the search box is the box's", 'V', C, Source::SearchBox, Act(Action::Skip)},
        {"god mode off: Ctrl+Alt+Shift+F5 does nothing", WXK_F5, CAS, Source::List, Act(Action::Skip)},
        {"god mode: F5 switches the language", WXK_F5, CAS, Source::List, Act(Action::SwitchLanguage),
         [](KeyInput& i) { i.godMode = true; }},
        {"god mode: F6 switches the theme", WXK_F6, CAS, Source::Other, Act(Action::SwitchTheme),
         [](KeyInput& i) { i.godMode = true; }},
        {"Ctrl+Alt+Shift+F12 statistics", WXK_F12, CAS, Source::SearchBox, Act(Action::Statistics)},
        {"Ctrl+1 jumps to the first numbered row", '1', C, Source::List, {Action::Shortcut, 0, 0}},
        {"Ctrl+number-pad 3 acts like Ctrl+3", WXK_NUMPAD3, C, Source::SearchBox, {Action::Shortcut, 0, 2}},
        {"Ctrl+Q is in the list", 'Q', C, Source::Other, {Action::Shortcut, 0, 10}},
        {"Ctrl+C copies: C is not a shortcut", 'C', C, Source::List, Cmd(11008)},
        {"a list with C takes Ctrl+C", 'C', C, Source::List, {Action::Shortcut, 0, 1},
         [](KeyInput& i) { i.shortcutList = "1C"; }},
        {"shortcuts off: Ctrl+1 is not handled", '1', C, Source::List, Act(Action::Skip),
         [](KeyInput& i) { i.useShortcuts = false; }},
        {"Ctrl+Shift+A selects all", 'A', CS, Source::List, Act(Action::SelectAll)},
        {"Ctrl+Shift+C plain copy", 'C', CS, Source::List, Cmd(11010)},
        {"Ctrl+Shift+Insert plain copy", WXK_INSERT, CS, Source::List, Cmd(11010)},
        {"Ctrl+Shift+V plain paste", 'V', CS, Source::List, Cmd(11009)},
        {"Ctrl+Shift+V outside the list", 'V', CS, Source::SearchBox, Act(Action::Skip)},
        {"Ctrl+Shift+1 shows all clips", '1', CS, Source::List, Cmd(11234)},
        {"Ctrl+Shift+3 from the search box shows the unstarred", '3', CS, Source::SearchBox, Cmd(11236)},
        {"Ctrl+Shift+4 is no view without labels", '4', CS, Source::List, Act(Action::Skip)},
        {"Ctrl+Shift+4 shows the first label", '4', CS, Source::List, Cmd(11237),
         [](KeyInput& i) { i.labels = 1; }},
        {"Ctrl+Shift+9 from the search box shows the sixth label", '9', CS, Source::SearchBox, Cmd(11242),
         [](KeyInput& i) { i.labels = 6; }},
        {"Ctrl+Shift+0 shows the seventh label", '0', CS, Source::List, Cmd(11243),
         [](KeyInput& i) { i.labels = 8; }},
        {"Ctrl+Shift+5 with one label is no view", '5', CS, Source::List, Act(Action::Skip),
         [](KeyInput& i) { i.labels = 1; }},
        {"Ctrl+Shift+0 with six labels is no view", '0', CS, Source::SearchBox, Act(Action::Skip),
         [](KeyInput& i) { i.labels = 6; }},
        {"Shift+Page Down from the search box", WXK_PAGEDOWN, S, Source::SearchBox, {Action::PageSelect, 0, -1, true}},
        {"Shift+Page Up", WXK_PAGEUP, S, Source::List, {Action::PageSelect, 0, -1, false}},
        {"Ctrl+A selects all", 'A', C, Source::List, Act(Action::SelectAll)},
        {"Ctrl+Insert copies", WXK_INSERT, C, Source::List, Cmd(11008)},
        {"Ctrl+Delete deletes clips", WXK_DELETE, C, Source::List, Cmd(11012)},
        {"Ctrl+number-pad Delete", WXK_NUMPAD_DELETE, C, Source::List, Cmd(11012)},
        {"Ctrl+number-pad decimal", WXK_NUMPAD_DECIMAL, C, Source::List, Cmd(11012)},
        {"Ctrl+Left hides the preview", WXK_LEFT, C, Source::List, Act(Action::HidePreview)},
        {"Ctrl+Right shows it", WXK_RIGHT, C, Source::List, Act(Action::ShowPreview)},
        {"Ctrl+Up in the search box moves the clip up", WXK_UP, C, Source::SearchBox, Cmd(11026)},
        {"Ctrl+Down moves it down", WXK_DOWN, C, Source::List, Cmd(11027)},
        {"Ctrl+F1 switches to More", WXK_F1, C, Source::Other, Cmd(11342)},
        {"Ctrl+F1 back to Less", WXK_F1, C, Source::Other, Cmd(11343),
         [](KeyInput& i) { i.moreRowsChecked = true; }},
        {"Ctrl+F9 clear filter", WXK_F9, C, Source::AppBox, Btn(11020)},
        {"Enter in the search box runs a pending search", WXK_RETURN, N, Source::SearchBox, Act(Action::ApplySearch),
         [](KeyInput& i) { i.searchPending = true; }},
        {"Enter while a search runs is swallowed", WXK_NUMPAD_ENTER, N, Source::List, Act(Action::Consume),
         [](KeyInput& i) { i.runningSearch = true; }},
        {"Shift+Enter pastes as plain text", WXK_RETURN, S, Source::List, Cmd(11009)},
        {"Shift+Enter copies when copying is the default", WXK_RETURN, S, Source::List, Cmd(11010),
         [](KeyInput& i) { i.pastingIsDefault = false; }},
        {"plain Enter on a row reaches the list", WXK_RETURN, N, Source::List, Act(Action::Skip)},
        {"Left copies", WXK_LEFT, N, Source::List, Cmd(11008)},
        {"Right pastes", WXK_RIGHT, N, Source::List, Cmd(11007)},
        {"Down in the title box focuses the list", WXK_DOWN, N, Source::TitleBox, Act(Action::FocusList)},
        {"Enter on the reset button", WXK_RETURN, N, Source::ResetButton, Btn(11019)},
        {"Enter on the clear button", WXK_RETURN, N, Source::ClearButton, Btn(11020)},
        {"F9 resets the filter", WXK_F9, N, Source::Other, Btn(11019)},
        {"a letter in the list goes to the search", 'K', N, Source::List, Act(Action::TypeToSearch)},
        {"Delete in the list goes to the search", WXK_DELETE, N, Source::List, Act(Action::TypeToSearch)},
        {"Backspace too", WXK_BACK, N, Source::List, Act(Action::TypeToSearch)},
        {"number-pad 7 too", WXK_NUMPAD7, N, Source::List, Act(Action::TypeToSearch)},
        {"number-pad minus too", WXK_NUMPAD_SUBTRACT, N, Source::List, Act(Action::TypeToSearch)},
        {"Space does not", ' ', N, Source::List, Act(Action::Skip)},
        {"Up moves in the list", WXK_UP, N, Source::List, Act(Action::Skip)},
        {"Alt alone is not handled", WXK_LEFT, A, Source::List, Act(Action::Skip)},
        {"Ctrl+Alt is not handled", 'C', CA, Source::List, Act(Action::Skip)},
        {"the Windows key is not handled", 'C', C | wxMOD_META, Source::List, Act(Action::Skip)},
    };
    for (const Case& c : cases) {
        // A fresh input for each row, so what one setup changes cannot reach the next row.
        KeyInput in;
        in.keyCode = c.key;
        in.modifiers = c.mods;
        in.source = c.source;
        // Runs after the key, modifiers and source are filled in, so a setup works on the complete
        // input and has the last word.
        if (c.setup)
            c.setup(in);
        const KeyResult r = Decide(in);
        // The action is checked on its own first, as a number, so a failure shows at once which
        // action came back. EXPECT rather than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(int(r.action), int(c.expected.action)) << c.name;
        // Catches what the action alone does not show: Shift+Page Up and Shift+Page Down both give
        // PageSelect and differ only in the last field.
        EXPECT_EQ(r, c.expected) << c.name;
    }
}

} // namespace
