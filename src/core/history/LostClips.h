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
//
// An end that waits for nobody (the session's end, a signal) may be cut
// off at any moment by a kill: before it tries to store what it still
// holds, it writes those clips down as lost (KeepClipsAtRisk), with the
// history's last row id. The end, once done, puts the clips really lost
// in their place (SettleClipsAtRisk). When it never got there, the next
// opening asks the file how many rows came after that id, and tells only
// the clips that are not among them.

#include <wx/string.h>

#include <functional>
#include <optional>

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
    long ended = 0;            // the program ended before they were written

    bool Any() const { return awaitingPassword > 0 || busy > 0 || readOnly > 0 || ended > 0; }
    LostClips& operator+=(const LostClips& more);
};

// A count as kept: 0 for none (or a negative one), at most LostClips::kMost.
long BoundedLostCount(long count);
// a + b, stopping at LostClips::kMost.
long AddLostCounts(long a, long b);

// Clips a history still holds as the program ends, written down before it
// tries to store them.
struct ClipsAtRisk
{
    LostClips counts;
    // The highest row id of the history file as they were written down: a
    // clip of them stored later has a higher one. -1: none of them can be
    // stored (nor told apart from the rows before).
    long long afterId = -1;
};

enum class LostClipsKept { InSettings, InStateFolder, Nowhere };

// The folder of the notes: <UserStateHome>/Kestrivon/.
wxString LostClipsStateFolder();

// Adds `lost` to what the next opening of the history `file`, whose settings
// group is `group`, tells; the settings are written at once to learn
// whether they can be. Says where the counts went.
LostClipsKept KeepLostClips(wxConfigBase& config, const wxString& group, const wxString& file, const LostClips& lost,
                            const wxString& stateFolder);

// Writes `atRisk` down for the next opening as KeepLostClips does (at once,
// in the settings or else in the note). A record an earlier end left
// there is replaced: with `ownEarlier` it was this run's, else its clips
// count as lost.
LostClipsKept KeepClipsAtRisk(wxConfigBase& config, const wxString& group, const wxString& file,
                              const ClipsAtRisk& atRisk, bool ownEarlier, const wxString& stateFolder);

// The end is done: the record KeepClipsAtRisk kept `where` gives way to
// `lost`, the clips that went with the program, and to `stillAtRisk`, those
// still going in as it ended (none: no record stays). When that place
// cannot be written, the first record stays for the next opening to settle.
void SettleClipsAtRisk(wxConfigBase& config, const wxString& group, const wxString& file, LostClipsKept where,
                       const LostClips& lost, const ClipsAtRisk& stillAtRisk, const wxString& stateFolder);

// How many rows the history holds above a row id; nothing while it cannot
// tell (closed, or held by another program).
using RowsAfter = std::function<std::optional<long long>(long long afterId)>;

// What earlier ends lost of the history, from the settings and the note
// together; both are cleared (the settings are not written here). A record
// of clips at risk counts those that `rowsAfter` does not find stored;
// while it cannot tell, nothing is taken.
LostClips TakeLostClips(wxConfigBase& config, const wxString& group, const wxString& file,
                        const wxString& stateFolder, const RowsAfter& rowsAfter = {});

// What the history tells of them when it opens; empty when none were lost.
wxString LostAtLastEndNotice(const LostClips& lost);
