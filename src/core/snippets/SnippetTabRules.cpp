/*
 * Answers the snippet tab's questions from plain values, with no window and no stored state.
 * UpdateUi maps a command id and a Context to the state of its menu item or tool; Decide maps a
 * key press to a single Action that the caller carries out. Decide tests its cases in a fixed
 * order, from special chords through Ctrl, Alt and other modifiers to plain keys, and the first
 * match wins, so moving a block can change what a key means.
 */
#include "core/snippets/SnippetTabRules.h"

#include <wx/intl.h>

namespace sncmd {

std::optional<UiState> UpdateUi(int id, const Context& c)
{
    const bool snippet = c.focusedWithData && c.focusedType != 0;
    // Off while a filter is active, when the tree may show only some of a folder's items.
    const bool rearrange = c.writable && !c.filterActive;
    UiState s;
    switch (id) {
    case Paste:
    case Copy:
    case TypeIn:
        s.enabled = snippet;
        break;
    case Add:
        s.enabled = rearrange;
        break;
    case Edit:
    case Delete:
        s.enabled = c.writable && c.focusedWithData;
        break;
    case MoveUp:
        s.enabled = rearrange && c.hasPrevSibling;
        break;
    case MoveDown:
        s.enabled = rearrange && c.hasNextSibling;
        break;
    case ResetFilter:
        s.enabled = true;
        // The label follows what the command will do: with no filter to clear, it collapses
        // instead. The part after the tab character is the accelerator.
        s.label = c.filterActive ? _("&Clear filter") + "\tF9" : _("&Collapse all") + "\tF9";
        break;
    case ClearFilter:
        s.enabled = true;
        s.label = c.filterActive ? _("&Clear filter and show current") + "\tCtrl+F9"
                                 : _("&Collapse all but this") + "\tCtrl+F9";
        break;
    case LockDatabase:
        s.enabled = c.encrypted && c.open && !c.storeBusy;
        break;
    case CollapseAfterPaste:
        s.enabled = true;
        s.checked = c.collapseAfterPaste;
        break;
    case Shortcuts:
        s.enabled = c.open;
        s.checked = c.useShortcuts;
        break;
    case Backup:
        s.enabled = c.open;
        break;
    case Restore:
        s.enabled = c.writable && !c.storeBusy;
        break;
    case CopyToDatabase:
        s.enabled = c.focusedWithData && c.otherWritableSnippetTab;
        break;
    case Sort:
        s.enabled = rearrange && c.items > 0;
        break;
    default:
        // An id without a rule gives no state at all, which differs from a disabled one; Tree,
        // Search and the timers end here.
        return std::nullopt;
    }
    return s;
}

} // namespace sncmd

namespace snkeys {

namespace {

constexpr int kNone = wxMOD_NONE;
constexpr int kShift = wxMOD_SHIFT;
constexpr int kCtrl = wxMOD_CONTROL;
constexpr int kAlt = wxMOD_ALT;
constexpr int kCtrlAltShift = wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT;

KeyResult Command(int id) { return {Action::QueueCommand, id}; }
KeyResult Do(Action a) { return {a}; }

bool IsEnter(int k) { return k == WXK_RETURN || k == WXK_NUMPAD_ENTER; }

// The character a key stands for in the shortcut list; 0 when none.
wxUniChar ShortcutChar(int k)
{
    // Numpad digits share the list entry of the digit row: WXK_NUMPAD3 gives '3'.
    if (k >= WXK_NUMPAD0 && k <= WXK_NUMPAD9)
        return wxUniChar('0' + (k - WXK_NUMPAD0));
    if (k > ' ' && k < WXK_DELETE)
        return wxUniChar(k);
    return wxUniChar(0);
}

bool TypesIntoSearch(const KeyInput& in)
{
    const int k = in.keyCode;
    // Starting at 33 leaves out the space and the control characters; 127 is the delete character.
    if (in.unicode >= 33 && in.unicode != 127)
        return true;
    switch (k) {
    case WXK_BACK:
    case WXK_DELETE:
    case WXK_NUMPAD_MULTIPLY:
    case WXK_NUMPAD_ADD:
    case WXK_NUMPAD_SEPARATOR:
    case WXK_NUMPAD_SUBTRACT:
    case WXK_NUMPAD_DECIMAL:
    case WXK_NUMPAD_DIVIDE:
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
    const bool tree = in.source == Source::Tree;

    // Stands before the shortcut block, so Ctrl+V in the tree pastes into the search even if the
    // shortcut list holds a V.
    if (tree && ((mods == kCtrl && k == 'V') || (mods == kShift && k == WXK_INSERT)))
        return Do(Action::PasteIntoSearch);

    if (mods == kCtrlAltShift && in.godMode) {
        if (k == WXK_F5)
            return Do(Action::SwitchLanguage);
        if (k == WXK_F6)
            return Do(Action::SwitchTheme);
    }

    if (mods == kCtrl && in.useShortcuts) {
        const wxUniChar c = ShortcutChar(k);
        // The position counts from 0: with the default list Ctrl+1 gives 0 and Ctrl+Q gives 10. A
        // character absent from the list falls through to the fixed Ctrl keys.
        const int at = c != 0 ? in.shortcutList.Find(c) : wxNOT_FOUND;
        if (at != wxNOT_FOUND) {
            KeyResult r{Action::Shortcut};
            r.shortcut = at;
            r.activate = in.pasteAfterShortcut;
            return r;
        }
    }

    // Reached only when no shortcut took the key. Copy, Delete and the preview keys need the tree
    // as source, while MoveUp, MoveDown and ClearFilter work from any source.
    if (mods == kCtrl) {
        switch (k) {
        case 'C':
        case WXK_INSERT:
            return tree ? Command(sncmd::Copy) : Do(Action::Skip);
        case WXK_DELETE:
        case WXK_NUMPAD_DELETE:
        case WXK_NUMPAD_DECIMAL:
            return tree ? Command(sncmd::Delete) : Do(Action::Skip);
        case WXK_LEFT:
            return tree ? Do(Action::HidePreview) : Do(Action::Skip);
        case WXK_UP:
            return Command(sncmd::MoveUp);
        case WXK_RIGHT:
            return tree ? Do(Action::ShowPreview) : Do(Action::Skip);
        case WXK_DOWN:
            return Command(sncmd::MoveDown);
        case WXK_F9:
            return Command(sncmd::ClearFilter);
        default:
            return Do(Action::Skip);
        }
    }

    if (mods == kAlt) {
        if (k == WXK_UP)
            return Do(Action::CollapseAll);
        if (k == WXK_DOWN || k == WXK_F9)
            return Do(Action::ExpandAll);
        return Do(Action::Skip);
    }

    // Modifiers are compared as whole sets, so Ctrl+Shift+C is not Ctrl+C and is skipped here.
    if (mods != kNone)
        return Do(Action::Skip);

    const bool editor = in.source == Source::SearchEditor;
    if (IsEnter(k)) {
        // A search still waiting on its timer goes first, so Enter does not activate an item of
        // the old result.
        if (in.searchPending && (tree || editor))
            return Do(Action::ApplySearch);
        if (editor)
            return in.focusedValid ? Do(Action::ActivateFocused) : Do(Action::Skip);
        if (in.source == Source::ClearButton)
            return {Action::QueueButton, sncmd::ResetFilter};
        return Do(Action::Skip);
    }
    if (editor && (k == WXK_UP || k == WXK_DOWN))
        return Do(Action::FocusTree);
    if (tree && k == WXK_RIGHT)
        return in.focusedValid && !in.focusedIsFolder ? Do(Action::ActivateFocused) : Do(Action::Skip);
    if (k == WXK_F9)
        return Command(sncmd::ResetFilter);
    if (tree && TypesIntoSearch(in))
        return Do(Action::TypeToSearch);
    return Do(Action::Skip);
}

} // namespace snkeys
