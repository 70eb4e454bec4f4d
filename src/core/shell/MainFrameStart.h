#pragma once

// Decisions the main frame takes from the configuration while it starts.

#include <cstdint>
#include <optional>

class wxConfigBase;

struct StartWindowState
{
    bool firstRun = false; // the first-run wizard has never been shown
    bool hidden = false;   // the window starts hidden
};

// Hidden when starting minimised is on, this is no restart and the
// first-run wizard has been shown before.
StartWindowState ReadStartWindowState(const wxConfigBase& config, bool restarted);

// The page "/Options/CurrentTabNumber" names when it is one of `pageCount`
// pages; none otherwise (loading's own selection stays).
std::optional<int> StoredCurrentPage(const wxConfigBase& config, int pageCount);

// After an upgrade: whether the share prompt is due (enabled, more than
// 1000 copies and pastes, never shown or last shown at least 90 days ago).
// When it is, records `now` as the time it was shown and flushes.
bool TakeShareDialogTurn(wxConfigBase& config, int64_t copiesAndPastes, int64_t now);
