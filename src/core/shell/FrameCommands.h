#pragma once

// The program-wide commands that sit in every tab's menus but belong to the
// main frame, and what their menu items show (checked, enabled). Every
// other command id goes to the current tab.

#include <wx/string.h>

#include <optional>
#include <span>

namespace framecmd {

enum : int {
    MonitorClipboard = 10109,
    HideAfterPasting = 10112,
    ShowStars = 10125,
    AutoShowSmartCaptureMenu = 10110,
    AlwaysOnTop = 10111,
    Options = 5022, // wxID_PREFERENCES
    CleanupWizard = 10121,
    LockAllDatabases = 10123,
    MinimizeToTray = 10107,
    Exit = 5006,  // wxID_EXIT
    About = 5014, // wxID_ABOUT
    WhatsNew = 10127,
    RunTutorial = 10113,
    CheckForUpdates = 10120,
    HomePage = 5122, // wxID_HOME
    SendFeedback = 10117,
    CommunityPage = 10118,
    Share = 10119,
    CopyVersionInformation = 10126,
    Help = 5009, // wxID_HELP
};

struct FrameCommand
{
    int id;
    const char* label;       // untranslated, with its mnemonic
    bool ellipsis;           // opens a dialog: "..." follows the label
    const char* accelerator; // "" for none
    bool checkItem;
};

// In the order of the table the tabs build their menus from.
std::span<const FrameCommand> FrameCommands();
const FrameCommand* FindFrameCommand(int id);

// The translated label, "..." for dialogs, then a tab and the accelerator.
wxString FrameCommandMenuLabel(int id);

// What the update-UI handlers read.
struct FrameCommandInputs
{
    bool monitorClipboard = true;
    bool hideWindowAfter = true;
    bool showStarsInList = true;
    bool autoShowSmartCaptureMenu = true;
    bool alwaysOnTop = false; // the frame currently stays on top
    // The capturing history tab: present, its database open (not locked,
    // not closed) and its path.
    bool catchTabExists = false;
    bool catchTabDatabaseOpen = false;
    wxString catchTabDatabasePath;
    // At least one tab has an open, encrypted database.
    bool anyEncryptedDatabaseOpen = false;
};

struct FrameCommandState
{
    bool enabled = true;
    std::optional<bool> checked; // only for check items
};

// nullopt for ids the frame does not handle (they go to the current tab).
std::optional<FrameCommandState> FrameCommandUpdate(int id, const FrameCommandInputs& in);

// The clean-up wizard needs the capturing tab's database open and on disk.
bool CanRunCleanupWizard(const FrameCommandInputs& in);

// The message the monitoring toggle shows as a notification:
// "Monitor clipboard: Enabled" or "...: Disabled" (translated).
wxString MonitoringNotificationText(bool enabled);

} // namespace framecmd
