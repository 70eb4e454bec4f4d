#pragma once

// The snippet tab's command ids, when each menu item or tool is enabled and
// checked, the labels that follow the filter, and what a key does: all
// decided from plain state, so the tab only carries the answers out.

#include <wx/defs.h>
#include <wx/string.h>

#include <cstddef>
#include <optional>

namespace sncmd {

enum Id
{
    Tree = 12002,
    Paste = 12003,
    Copy = 12004,
    Add = 12005,
    Edit = 12006,
    MoveUp = 12007,
    MoveDown = 12008,
    Delete = 12009,
    Search = 12010,
    ResetFilter = 12011, // clear filter, else collapse all
    ClearFilter = 12012, // clear filter and show current, else collapse all but this
    TimerSearch = 12013,
    TimerBackup = 12014,
    TimerTooltip = 12015,
    LockDatabase = 12016,
    CollapseAfterPaste = 12017,
    Shortcuts = 12018,
    TypeIn = 12019,
    Backup = 12020,
    Restore = 12021,
    CopyToDatabase = 12022,
    Sort = 12023,
};

// What the update-UI rules read.
struct Context
{
    bool focusedWithData = false; // the tree's focused item carries item data
    int focusedType = 0;          // its snippet type
    bool hasPrevSibling = false;
    bool hasNextSibling = false;
    int items = 0; // items in the tree, the hidden root not counted
    bool open = false;
    bool writable = false;
    bool encrypted = false;
    bool storeBusy = false; // a reload or a write of the store is under way
    bool filterActive = false; // the search text is not empty
    bool otherWritableSnippetTab = false;
    bool collapseAfterPaste = false; // live CollapseTreeAfterPasting
    bool useShortcuts = false;       // live UseShortcutsSN
};

struct UiState
{
    bool enabled = false;
    std::optional<bool> checked; // for the two toggles
    std::optional<wxString> label; // for the two filter items
    friend bool operator==(const UiState&, const UiState&) = default;
};

// The state of an id of the tab's table; empty for other ids.
std::optional<UiState> UpdateUi(int id, const Context& c);

// A search result this small is shown with every folder open.
inline bool AutoExpandResult(size_t items, long long bound)
{
    return bound > 0 && static_cast<long long>(items) < bound;
}

} // namespace sncmd

namespace snkeys {

enum class Source
{
    Tree,
    SearchEditor,
    ClearButton,
    Other,
};

struct KeyInput
{
    int keyCode = 0;            // WXK_* or the upper-case character
    int unicode = 0;            // the typed character, 0 for none
    int modifiers = wxMOD_NONE; // wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT (wxMOD_META counts as other)
    Source source = Source::Other;
    bool useShortcuts = true;
    wxString shortcutList = "1234567890QWERTYUIOPSFGHJKLXBM";
    bool pasteAfterShortcut = true;
    bool godMode = false;
    bool searchPending = false; // the search timer runs
    bool focusedValid = false;  // the tree's focused item is valid
    bool focusedIsFolder = false;
};

enum class Action
{
    Skip,
    Consume,
    PasteIntoSearch, // the search editor takes the focus and pastes
    SwitchLanguage,
    SwitchTheme,
    Shortcut,        // item `shortcut` selected (activated when `activate`)
    QueueCommand,    // menu command `id`
    QueueButton,     // button event `id`
    HidePreview,
    ShowPreview,
    CollapseAll,     // and the preview hidden
    ExpandAll,
    ApplySearch,
    ActivateFocused, // an item-activation event for the focused item
    FocusTree,
    TypeToSearch,
};

struct KeyResult
{
    Action action = Action::Skip;
    int id = 0;
    int shortcut = -1;
    bool activate = false;
    friend bool operator==(const KeyResult&, const KeyResult&) = default;
};

KeyResult Decide(const KeyInput& in);

} // namespace snkeys
