/*
 * Answers questions about the frame's menu commands from one constant table: which ids are the
 * frame's, what text a menu item carries, and whether it is checked or enabled. The table holds
 * what is fixed, while the state is worked out afresh from the inputs the caller fills in, so
 * nothing is remembered between calls. An id missing from the table is the signal that the frame
 * does not handle it.
 */
#include "core/shell/FrameCommands.h"

#include <wx/intl.h>
#include <wx/translation.h>

#include <algorithm>
#include <array>

namespace framecmd {
namespace {

// Labels are looked up in the catalogs at run time; wxTRANSLATE marks them.
constexpr std::array<FrameCommand, 20> kCommands{{
    {MonitorClipboard, wxTRANSLATE("&Monitor clipboard"), false, "", true},
    {HideAfterPasting, wxTRANSLATE("Hide after copying or pasting"), false, "Ctrl+F2", true},
    {ShowStars, wxTRANSLATE("Show stars in the list"), false, "", true},
    {AutoShowSmartCaptureMenu, wxTRANSLATE("&Show menu after Smart Capture"), false, "", true},
    {AlwaysOnTop, wxTRANSLATE("&Always on top"), false, "", true},
    {Options, wxTRANSLATE("&Options..."), true, "F4", false},
    {CleanupWizard, wxTRANSLATE("&Clean up database..."), true, "", false},
    {LockAllDatabases, wxTRANSLATE("&Lock all databases"), false, "", false},
    {MinimizeToTray, wxTRANSLATE("&Minimize to tray"), false, "Esc", false},
    {Exit, wxTRANSLATE("E&xit"), false, "Alt+X", false},
    {About, wxTRANSLATE("&About Kestrivon..."), true, "Alt+F1", false},
    {WhatsNew, wxTRANSLATE("What's new..."), true, "", false},
    {RunTutorial, wxTRANSLATE("Run Tutorial..."), true, "", false},
    {CheckForUpdates, wxTRANSLATE("Check for &updates..."), true, "", false},
    {HomePage, wxTRANSLATE("&Visit homepage"), false, "", false},
    {SendFeedback, wxTRANSLATE("&Send feedback"), false, "", false},
    {CommunityPage, wxTRANSLATE("&Community page"), false, "", false},
    {Share, wxTRANSLATE("&Share"), false, "", false},
    {CopyVersionInformation, wxTRANSLATE("Copy version information"), false, "", false},
    {Help, wxTRANSLATE("&Help"), false, "", false},
}};

} // namespace

std::span<const FrameCommand> FrameCommands()
{
    return kCommands;
}

// A linear search over the constant table. The pointer it returns refers into that table, so it
// stays valid for the whole run and must not be freed; an unknown id gives null.
const FrameCommand* FindFrameCommand(int id)
{
    auto it = std::find_if(kCommands.begin(), kCommands.end(),
                           [id](const FrameCommand& c) { return c.id == id; });
    return it == kCommands.end() ? nullptr : &*it;
}

// Translates at each call, so the text follows the current language. Untranslated, Options gives
// "&Options...", a tab and "F4"; Share has no accelerator and gets no tab. An unknown id gives an
// empty string.
wxString FrameCommandMenuLabel(int id)
{
    const FrameCommand* c = FindFrameCommand(id);
    if (!c)
        return {};
    // A command that opens a window carries the dots in its label's text.
    wxString label = wxGetTranslation(wxString::FromUTF8(c->label));
    if (*c->accelerator)
        label += "\t" + wxString::FromUTF8(c->accelerator);
    return label;
}

// ":memory:" is SQLite's name for a database that has no file.
bool CanRunCleanupWizard(const FrameCommandInputs& in)
{
    return in.catchTabExists && in.catchTabDatabaseOpen && in.catchTabDatabasePath != ":memory:";
}

// The table decides whether an id is known, the switch only what differs from the defaults. A new
// check item therefore needs both a table row and a case here, or `checked` stays unset.
std::optional<FrameCommandState> FrameCommandUpdate(int id, const FrameCommandInputs& in)
{
    if (!FindFrameCommand(id))
        return std::nullopt;
    FrameCommandState s;
    switch (id) {
    case MonitorClipboard: s.checked = in.monitorClipboard; break;
    case HideAfterPasting: s.checked = in.hideWindowAfter; break;
    case ShowStars: s.checked = in.showStarsInList; break;
    case AutoShowSmartCaptureMenu: s.checked = in.autoShowSmartCaptureMenu; break;
    case AlwaysOnTop: s.checked = in.alwaysOnTop; break;
    case CleanupWizard: s.enabled = CanRunCleanupWizard(in); break;
    case LockAllDatabases: s.enabled = in.anyEncryptedDatabaseOpen; break;
    // Commands such as Options or Exit stay enabled, with no check state.
    default: break;
    }
    return s;
}

// Reuses the menu label's translation, so the catalogs need no second entry; the mnemonic mark is
// removed because a notification would show it as text.
wxString MonitoringNotificationText(bool enabled)
{
    wxString label = wxGetTranslation("&Monitor clipboard");
    label.Replace("&", "");
    return label + ": " + (enabled ? wxGetTranslation("Enabled") : wxGetTranslation("Disabled"));
}

} // namespace framecmd
