#pragma once

// What a key pressed in the history tab does, decided without a window:
// the tab turns the answer into queued commands or direct actions.

#include <wx/defs.h>
#include <wx/string.h>

namespace historykeys {

// Where the key went.
enum class Source
{
    List,
    SearchBox,
    TitleBox, // title or URL
    AppBox,
    ResetButton,
    ClearButton,
    Other, // another control of the panel
};

struct KeyInput
{
    int keyCode = 0;            // WXK_* or the upper-case character
    int modifiers = wxMOD_NONE; // wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT (wxMOD_META: the Windows key)
    Source source = Source::Other;
    // Panel state and live options.
    bool useShortcuts = true;
    wxString shortcutList = "1234567890QWERTYUIOPSFGHJKLXBM";
    bool pastingIsDefault = true;
    bool godMode = false;
    bool searchPending = false;
    bool runningSearch = false;
    bool moreRowsChecked = false; // item 11342
    // Labels of the history: the first ones have a view with a key.
    size_t labels = 0;
};

enum class Action
{
    Skip,            // not handled: the control's own processing runs
    Consume,         // handled, nothing else happens
    PasteIntoSearch, // the search box takes the focus and the clipboard text
    SwitchLanguage,  // god mode: other language, restart
    SwitchTheme,     // god mode: other theme, restart
    Statistics,
    Shortcut,        // row `shortcut` selected (and activated when asked)
    SelectAll,       // every row selected, preview hidden
    QueueCommand,    // menu command `id`
    QueueButton,     // button event `id`
    PageSelect,      // Shift+Page Up/Down through synthetic input (`down`)
    HidePreview,
    ShowPreview,
    ApplySearch,
    FocusList,
    TypeToSearch,    // the key typed into the search box
};

struct KeyResult
{
    Action action = Action::Skip;
    int id = 0;       // command or button id
    int shortcut = -1; // position in the shortcut list
    bool down = false;
    friend bool operator==(const KeyResult&, const KeyResult&) = default;
};

KeyResult Decide(const KeyInput& in);

} // namespace historykeys
