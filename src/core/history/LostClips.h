#pragma once

// Clips that could not be saved as the program ended are told when their
// history next opens. Their counts go into the settings, in the history's
// group; when the settings cannot be written (the data folder turned
// read-only), into a note in the user's state folder instead
// ($XDG_STATE_HOME/Kestrivon/, else ~/.local/state/Kestrivon/). That folder
// outlasts the session whose end lost the clips ($XDG_RUNTIME_DIR goes with
// it), is the user's alone (/tmp is everyone's; it gets the data folder's
// check: this user's, no wider than 0700, no link) and holds nothing else
// of the program's.

#include <wx/string.h>

class wxConfigBase;

struct LostClips
{
    // More than anyone copies while a history waits to be written (a
    // million copies 150 ms apart take two days): a count read from the
    // settings or a note is taken up to it, sums stop at it, and a count at
    // it is told as "or more". A forged count is neither told as it is nor
    // added up past what a long holds.
    static constexpr long kMost = 1000000;

    long awaitingPassword = 0; // the history waited for its new password
    long busy = 0;             // another program was using its database
    long readOnly = 0;         // the folder of its database was read-only

    bool Any() const { return awaitingPassword > 0 || busy > 0 || readOnly > 0; }
    LostClips& operator+=(const LostClips& more);
};

// A count as kept: 0 for none (or a negative one), at most LostClips::kMost.
long BoundedLostCount(long count);
// a + b, stopping at LostClips::kMost.
long AddLostCounts(long a, long b);

enum class LostClipsKept { InSettings, InStateFolder, Nowhere };

// The folder of the notes: <UserStateHome>/Kestrivon/.
wxString LostClipsStateFolder();

// Adds `lost` to what the next opening of the history `file`, whose settings
// group is `group`, tells; the settings are written at once to learn
// whether they can be. Says where the counts went.
LostClipsKept KeepLostClips(wxConfigBase& config, const wxString& group, const wxString& file, const LostClips& lost,
                            const wxString& stateFolder);

// What earlier ends lost of the history, from the settings and the note
// together; both are cleared (the settings are not written here).
LostClips TakeLostClips(wxConfigBase& config, const wxString& group, const wxString& file,
                        const wxString& stateFolder);

// What the history tells of them when it opens; empty when none were lost.
wxString LostAtLastEndNotice(const LostClips& lost);
