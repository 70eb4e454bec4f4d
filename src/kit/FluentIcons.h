#pragma once

// The SVG icon set, drawn in any colour at any size through the toolkit's
// SVG bitmap bundles, with a small process-wide cache. GUI thread only.

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/string.h>

// Icon ids 0 to 84, in the order of scripts/fluent-icons.txt.
enum FluentIconId : int {
    FLUENT_SEARCH_16_REGULAR = 0,
    FLUENT_DISMISS_16_REGULAR = 1,
    FLUENT_FILTER_DISMISS_16_REGULAR = 2,
    FLUENT_TARGET_16_REGULAR = 3,
    FLUENT_CHEVRON_DOWN_16_REGULAR = 6,
    FLUENT_CHEVRON_RIGHT_16_REGULAR = 7,
    FLUENT_DOCUMENT_TEXT_16_REGULAR = 18,
    FLUENT_FOLDER_16_REGULAR = 21,
    FLUENT_STAR_16_REGULAR = 23,
    FLUENT_STAR_16_FILLED = 24,
    FLUENT_CLIPBOARD_16_REGULAR = 25,
    FLUENT_ADD_16_REGULAR = 26,
    FLUENT_COPY_16_REGULAR = 38,
    FLUENT_DELETE_16_REGULAR = 41,
    FLUENT_DELETE_24_REGULAR = 42,
    FLUENT_DELETE_32_REGULAR = 43,
    FLUENT_SETTINGS_16_REGULAR = 56,
    FLUENT_QUESTION_CIRCLE_16_REGULAR = 68,
    FLUENT_PLAY_16_REGULAR = 84,
    FLUENT_ICON_COUNT = 85
};

// The embedded SVG text of a resource name ("FLUENT_SEARCH_16_REGULAR");
// empty (after an assertion) when there is none.
wxString LoadSVG(const wxString& name);

// The set's licence and notice texts, carried with the program.
wxString FluentIconsLicence();
wxString FluentIconsNotice();

namespace FluentIcons {

// The resource name of an id; empty for ids outside the table.
wxString ResourceName(int id);

// The SVG text of the icon with its fill replaced by `colour` (fill and
// fill-opacity); empty when the id or the text is not usable.
wxString RecolouredSvg(int id, const wxColour& colour);

// The icon in `colour` at `size` pixels. An invalid colour, a size that is
// not positive or an unknown id gives an empty bundle (and an assertion)
// and leaves the cache alone.
wxBitmapBundle Get(int id, const wxColour& colour, const wxSize& size);
// The same, square, in the current theme's SecondaryText.
wxBitmapBundle Get(int id, int size);

// Number of cached bundles (at most 256).
size_t CacheSize();
void ClearCache();

} // namespace FluentIcons
