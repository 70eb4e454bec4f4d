#pragma once

// The decisions of the history database page that need no window: the
// image-retention question, the information line and when a retention
// change must be confirmed.

#include <wx/string.h>

#include <cstdint>
#include <optional>

namespace dbpage {

// The question before image clips would be deleted; none when a known
// count is 0. `extra` (a file path) follows after an empty line; `locked`
// (no count because the file is encrypted) names the unlock.
std::optional<wxString> ImageRetentionQuestion(int days, std::optional<int> expiredImages, const wxString& extra,
                                               bool locked);

// A retention of `days` (0 off) replacing `stored` deletes more images:
// newly switched on, or shortened.
bool RetentionNeedsQuestion(int stored, int days);

// "0" for an unreadable size (negative), "Not available" for 0 bytes,
// else one decimal in 1024-based units.
wxString DatabaseSizeText(int64_t bytes);

// The information line: status as HistoryFileInfo gives it (0 read,
// 1 encrypted or not a database, 2 other error).
wxString InformationText(int status, const wxString& size, int clips, int starred);

} // namespace dbpage
