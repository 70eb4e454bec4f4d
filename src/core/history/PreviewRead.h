#pragma once

// Reading what a history row's preview shows, on any connection to the
// history: the main one, or one of a worker's own so that a huge clip
// never stalls the window.

#include "core/history/HistorySinks.h"

namespace wxSQLite3 { class Database; }

// False when the row is gone, its picture cannot be shown or the read
// fails. The description is read up to what a preview shows.
bool ReadClipPreviewData(wxSQLite3::Database& db, int id, ClipPreviewData& preview);
