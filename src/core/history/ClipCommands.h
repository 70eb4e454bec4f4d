#pragma once

// The decisions of the history tab's clip commands that need no window:
// which addresses a browser may be given, the file name proposed for a
// clip, the statistics text, the order of the swaps of a move and the moves
// run against the store as one transaction.

#include <wx/string.h>

#include <cstdint>
#include <utility>
#include <vector>

class MyDataProvider;

namespace clipcmd {

// An absolute http, https or ftp address without blanks or control
// characters: the only kind of address handed to the desktop's browser. A
// source address is whatever the source program wrote (a path, "file:",
// "javascript:"), so everything else is refused.
bool IsWebAddress(const wxString& url);

// What "Open in browser" opens for a clip's text: the first word that is an
// http, https or ftp address, else the search address with the whole text
// percent-encoded in place of "{SelectedText}". Empty when neither gives a
// web address (an empty text, a search address that is not one).
wxString BrowserTarget(const wxString& text, const wxString& searchString);

// The name proposed when one clip is saved: "<id>." and the title with the
// characters file names may not hold (path separators, control characters
// and the nine Windows forbids) as "_", cut to 20 characters, blanks and
// dots at its end dropped. Never a path: no separator, never "." or "..".
wxString ProposedFileName(int id, const wxString& title);
// The name the save dialog proposes: that name with `extension` (".txt")
// after it, unless it ends in it already. The file chooser selects what
// stands before the last dot as the part to type over: without an extension
// it would take the title's dots (and the one after the id) for one and
// select only the start of the name.
wxString ProposedSaveName(int id, const wxString& title, const wxString& extension);

// The path a save dialog's answer stands for: with the chosen filter's
// extension added when the name does not already end in an extension one
// of the dialog's filters offers (the proposed "<id>.<title>" has a dot but
// no such extension). A filter of "*.*" or of several patterns adds none.
// `wildcard` is the dialog's "text|pattern|text|pattern" list.
wxString WithFilterExtension(const wxString& path, const wxString& wildcard, int filterIndex);

// The statistics text, in the language of the window: counts, then the
// focused clip's formats (none listed for a clip deleted meanwhile).
struct Statistics
{
    struct Format
    {
        size_t size = 0;
        uint32_t id = 0;
        wxString name;
    };
    int inDatabase = 0;
    int forFilter = 0;
    int inList = 0;
    size_t selected = 0;
    std::vector<Format> formats;
};
wxString StatisticsText(const Statistics& s);

// The swaps of a move, as pairs of row indexes (top row 0). `selected` are
// the selected rows' indexes in any order. Down: from the last selected row
// to the first, each with the row after it; up: the mirror. Empty when the
// move cannot be made (nothing selected, or a selected row at the edge it
// moves towards).
std::vector<std::pair<size_t, size_t>> MoveSwaps(std::vector<size_t> selected, size_t rowCount, bool down);

// Runs the swaps of clip ids (a, b) in order inside one transaction. On the
// first failure everything is rolled back and false returned: the stored
// order is then as before the move. `failAt` (tests) fails the swap with that
// index as the store would.
bool SwapClipsInOrder(MyDataProvider& provider, const std::vector<std::pair<int32_t, int32_t>>& swaps,
                      int failAt = -1);

} // namespace clipcmd
