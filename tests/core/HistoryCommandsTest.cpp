// The history commands' update-UI states as one table, and menu labels
// whose key texts GTK must not read as accelerators.

#include "core/history/HistoryCommands.h"

#include <gtest/gtest.h>

namespace {

using namespace historycmd;

// The second member is the check mark. Leaving it empty means the command has none, which is not
// the same as being unchecked.
UiState En(bool enabled) { return UiState{enabled, std::nullopt}; }

// UpdateUi is asked for one command id in one context. Each row names the condition that decides
// it, and the contexts are built so that a pair of rows differs in little else.
TEST(HistoryCommands, UpdateUiTable)
{
    Context empty; // closed database, no rows
    Context one;
    one.rows = 5;
    one.selected = 1;
    one.hasFocusedRow = true;
    one.focusedType = 1;
    one.focusedUrl = "https://example.org/";
    one.databaseOpen = true;
    // Copied from the one-row context, so the focused row still has a URL. Open URL being disabled
    // here therefore comes from the number of selected rows alone.
    Context two = one;
    two.selected = 2;
    Context image = one;
    // Type 5 is the image and type 1 above is text; typing in works for the text row and not for
    // this one.
    image.focusedType = 5;
    image.focusedUrl.clear();
    // Several flags are set together to save contexts; the rows using it each look at their own
    // flag, such as the check mark of advanced search or the lock command.
    Context encrypted = one;
    encrypted.databaseEncrypted = true;
    encrypted.advancedSearch = true;
    encrypted.useShortcuts = true;
    encrypted.writableSnippetTab = true;

    struct Case
    {
        const char* name;
        int id;
        // A reference, so the contexts above must outlive the table.
        const Context& context;
        // An empty value means UpdateUi leaves the id to others: commands with a rule of their own
        // and ids of the main window.
        std::optional<UiState> expected;
    } const cases[] = {
        {"paste needs rows", Paste, empty, En(false)},
        {"paste", Paste, one, En(true)},
        {"copy plain", CopyPlain, two, En(true)},
        {"delete", Delete, one, En(true)},
        {"move up", MoveUp, empty, En(false)},
        {"edit: one row", Edit, one, En(true)},
        {"edit: not two", Edit, two, En(false)},
        {"multiple pasting: two rows", MultiplePasting, two, En(true)},
        {"multiple pasting: not one", MultiplePasting, one, En(false)},
        {"open URL with one row that has one", OpenUrl, one, En(true)},
        {"open URL: two rows, both with URLs", OpenUrl, two, En(false)},
        {"open URL: no URL", OpenUrl, image, En(false)},
        {"open in browser", OpenInBrowser, image, En(true)},
        {"type in a text", TypeIn, one, En(true)},
        {"type in an image", TypeIn, image, En(false)},
        {"advanced search off", AdvancedSearch, one, UiState{true, false}},
        {"advanced search on", AdvancedSearch, encrypted, UiState{true, true}},
        {"advanced search closed", AdvancedSearch, empty, UiState{false, false}},
        {"snippets need a writable tab", SnippetText, one, En(false)},
        {"snippets", SnippetClip, encrypted, En(true)},
        {"lock an open encrypted database", LockDatabase, encrypted, En(true)},
        {"lock a plain database", LockDatabase, one, En(false)},
        {"shortcuts on", Shortcuts, encrypted, UiState{true, true}},
        {"shortcuts closed", Shortcuts, empty, UiState{false, false}},
        {"manage labels", ManageLabels, one, En(true)},
        {"row count", ClipCountAll, empty, En(false)},
        {"view label", ViewLast, one, En(true)},
        {"view all", ViewFirst, empty, En(false)},
        {"add star has its own rule", AddStar, one, std::nullopt},
        {"give label has its own rule", GiveLabelFirst, one, std::nullopt},
        {"main window ids are not ours", 5022, one, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateUi(c.id, c.context), c.expected) << c.name;
}

// wxWidgets reads menu text after a tab as an accelerator. Key texts that have a space after the
// tab only describe keys, so the tab is replaced by spaces, and five stand between label and
// description. Real accelerators such as F2 keep their tab, and an empty key text adds nothing.
TEST(HistoryCommands, DescriptiveKeyTextsAreNoAccelerators)
{
    EXPECT_EQ(MenuLabel("&Edit", "\tF2"), "&Edit\tF2");
    EXPECT_EQ(MenuLabel("&Delete", "\tCtrl+Delete"), "&Delete\tCtrl+Delete");
    EXPECT_EQ(MenuLabel("&Paste to active window", "\t Enter \\ Space \\ Arrow Right"),
              "&Paste to active window     Enter \\ Space \\ Arrow Right");
    EXPECT_EQ(MenuLabel("Pa&ste as plain text", "\t Shift + Enter"), "Pa&ste as plain text     Shift + Enter");
    EXPECT_EQ(MenuLabel("&Remove star", ""), "&Remove star");
}

} // namespace
