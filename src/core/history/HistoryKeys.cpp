/*
 * Maps a key press and the panel's state to one KeyResult through a fixed series of steps. The
 * first match returns, so an earlier step hides a later one that wants the same key, and a key
 * nobody claims ends as Skip. Modifier sets are compared whole: Ctrl+Alt+C is not treated as
 * Ctrl+C. Decide changes nothing itself; the caller carries out the action.
 */
#include "core/history/HistoryKeys.h"

#include "core/history/LabelList.h"

namespace historykeys {

namespace {

constexpr int kNone = wxMOD_NONE;
constexpr int kShift = wxMOD_SHIFT;
constexpr int kCtrl = wxMOD_CONTROL;
constexpr int kCtrlShift = wxMOD_CONTROL | wxMOD_SHIFT;
constexpr int kCtrlAltShift = wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT;

KeyResult Command(int id) { return {Action::QueueCommand, id}; }
KeyResult Button(int id) { return {Action::QueueButton, id}; }
KeyResult Do(Action a) { return {a}; }

bool IsEnter(int k) { return k == WXK_RETURN || k == WXK_NUMPAD_ENTER; }

bool IsSearchSource(Source s) { return s == Source::SearchBox || s == Source::TitleBox || s == Source::AppBox; }

// The character a key stands for in the shortcut list; 0 when none.
wxUniChar ShortcutChar(int k)
{
    // Keypad digits stand for the same characters as the main row, so keypad 7 gives '7'.
    if (k >= WXK_NUMPAD0 && k <= WXK_NUMPAD9)
        return wxUniChar('0' + (k - WXK_NUMPAD0));
    // Space, control codes and everything from Delete upwards stand for no shortcut.
    if (k > ' ' && k < WXK_DELETE)
        return wxUniChar(k);
    return wxUniChar(0);
}

bool TypesIntoSearch(int k)
{
    // Codes between space and WXK_START are characters, including those beyond ASCII. Space itself
    // is not accepted.
    if (k > ' ' && k != WXK_DELETE && k < WXK_START)
        return true;
    // Backspace lies below that range, Delete was cut out of it and the keypad keys lie above it,
    // so they are named one by one.
    switch (k) {
    case WXK_BACK:
    case WXK_DELETE:
    case WXK_NUMPAD_MULTIPLY:
    case WXK_NUMPAD_ADD:
    case WXK_NUMPAD_SEPARATOR:
    case WXK_NUMPAD_SUBTRACT:
    case WXK_NUMPAD_DECIMAL:
    case WXK_NUMPAD_DIVIDE:
    case WXK_MULTIPLY:
    case WXK_ADD:
    case WXK_SEPARATOR:
    case WXK_SUBTRACT:
    case WXK_DECIMAL:
    case WXK_DIVIDE:
        return true;
    default:
        return k >= WXK_NUMPAD0 && k <= WXK_NUMPAD9;
    }
}

} // namespace

KeyResult Decide(const KeyInput& in)
{
    const int k = in.keyCode;
    const int mods = in.modifiers;
    const bool list = in.source == Source::List;

    // 1. Paste into the search.
    if (list && ((mods == kCtrl && k == 'V') || (mods == kShift && k == WXK_INSERT)))
        return Do(Action::PasteIntoSearch);

    // 2.
    if (mods == kCtrlAltShift) {
        if (in.godMode && k == WXK_F5)
            return Do(Action::SwitchLanguage);
        if (in.godMode && k == WXK_F6)
            return Do(Action::SwitchTheme);
        if (k == WXK_F12)
            return Do(Action::Statistics);
        // Ends the decision for this modifier set; F5 and F6 without god mode also land here.
        return Do(Action::Skip);
    }

    // 3. Shortcut numbers.
    if (in.useShortcuts && mods == kCtrl) {
        // Comes before the Ctrl commands and applies from any source, so a character in the list
        // wins over them. The default list leaves out A and C, which keeps Ctrl+A and Ctrl+C for
        // step 6. With that list Ctrl+1 gives position 0 and Ctrl+Q position 10.
        const wxUniChar c = ShortcutChar(k);
        if (c != 0) {
            const int n = in.shortcutList.Find(c);
            if (n != wxNOT_FOUND)
                return {Action::Shortcut, 0, n};
        }
    }

    // 4.
    if (mods == kCtrlShift && list) {
        // Other keys with these modifiers go on to the view keys below.
        if (k == 'A')
            return Do(Action::SelectAll);
        if (k == 'C' || k == WXK_INSERT)
            return Command(11010);
        if (k == 'V')
            return Command(11009);
    }

    // The views' keys that the View menu shows, from any control of the
    // tab: the toolkit's menu accelerators never match them (with Shift the
    // key is "!", "@"...). Ctrl+Shift+1..3 the three views, the next
    // digits the labels' views.
    if (mods == kCtrlShift && k >= '1' && k <= '3')
        return Command(11234 + (k - '1'));
    // Digits 1 to 3 have already returned, so 4 to 9 and 0 are left. A digit whose label does not
    // exist falls through to Skip.
    if (mods == kCtrlShift && k >= '0' && k <= '9') {
        const int label = labels::LabelOfShortcutDigit(wxUniChar(k));
        if (label >= 0 && size_t(label) < in.labels)
            return Command(labels::kViewFirst + label);
    }

    // 5.
    if (mods == kShift && (k == WXK_PAGEUP || k == WXK_PAGEDOWN))
        return {Action::PageSelect, 0, -1, k == WXK_PAGEDOWN};

    // 6.
    if (mods == kCtrl) {
        // These keys act only from the list, leaving a text box its own Ctrl+A and Ctrl+C; the
        // moves, F1 and F9 below work from any source.
        if (list) {
            if (k == 'A')
                return Do(Action::SelectAll);
            if (k == 'C' || k == WXK_INSERT)
                return Command(11008);
            if (k == WXK_DELETE || k == WXK_NUMPAD_DELETE || k == WXK_NUMPAD_DECIMAL)
                return Command(11012);
            if (k == WXK_LEFT)
                return Do(Action::HidePreview);
            if (k == WXK_RIGHT)
                return Do(Action::ShowPreview);
        }
        if (k == WXK_UP)
            return Command(11026);
        if (k == WXK_DOWN)
            return Command(11027);
        // Toggles between two items: with 11342 checked it queues 11343, otherwise 11342.
        if (k == WXK_F1)
            return Command(in.moreRowsChecked ? 11343 : 11342);
        if (k == WXK_F9)
            return Button(11020);
    }

    // 7.
    if (IsEnter(k) && ((mods == kShift && list) || (mods == kNone && (list || IsSearchSource(in.source))))) {
        // A pending search is applied first, and Enter is swallowed while one runs, so neither
        // case reaches the rows.
        if (in.searchPending)
            return Do(Action::ApplySearch);
        if (in.runningSearch)
            return Do(Action::Consume);
        // Shift+Enter queues the plain variant of the default action: 11009 when pasting is the
        // default, else 11010. Plain Enter from the list or a search box continues down to Skip,
        // so the control handles it.
        if (mods == kShift)
            return Command(in.pastingIsDefault ? 11009 : 11010);
    }

    // 8.
    if (mods == kNone) {
        // Without Ctrl the arrows copy and paste; with Ctrl, step 6 has used them for the preview.
        if (list && k == WXK_LEFT)
            return Command(11008);
        if (list && k == WXK_RIGHT)
            return Command(11007);
        if (IsSearchSource(in.source) && (k == WXK_UP || k == WXK_DOWN))
            return Do(Action::FocusList);
        if (IsEnter(k) && in.source == Source::ResetButton)
            return Button(11019);
        if (IsEnter(k) && in.source == Source::ClearButton)
            return Button(11020);
        if (k == WXK_F9)
            return Button(11019);
    }
    // Applies to the list alone: A pressed there goes to the search, while A in the search box
    // ends as Skip and is typed by the box itself.
    if (list && mods == kNone && TypesIntoSearch(k))
        return Do(Action::TypeToSearch);
    return Do(Action::Skip);
}

} // namespace historykeys
