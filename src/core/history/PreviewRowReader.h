#pragma once

// A history row's preview read in bounded steps over any connection: the
// short columns and the part of the description a preview shows at once,
// the stored clip of a picture a slice at a time. A clip of any size then
// costs the thread that reads it only one slice per step, which lets the
// GUI thread read a history kept in memory (no second connection can reach
// it) without stalling. No handle stays open between steps: each step
// finds the row anew, and a change to the history in between starts the
// copy over, so the bytes never mix two versions of the row.

#include "core/history/HistorySinks.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct sqlite3;

class PreviewRowReader
{
public:
    enum class Step
    {
        More, // a picture's clip is still being copied
        Done, // everything read (the clip, for a picture)
        Gone, // the row is missing or cannot be read
    };

    explicit PreviewRowReader(int id) : m_id(id) {}

    // The texts of the row into `data` (the description cut after
    // kPreviewBodyMaxChars + 1 characters, as a preview keeps it); More
    // when the row is a picture whose clip is to be copied next.
    Step Begin(sqlite3* db, ClipPreviewData& data);
    // Copies up to `maxBytes` more of the picture's stored clip.
    Step Next(sqlite3* db, size_t maxBytes);

    int Id() const { return m_id; }
    // The stored (compressed) clip, complete once Next said Done; taken,
    // the reader holds none.
    std::unique_ptr<unsigned char[]> TakeClip(size_t& size);
    size_t Copied() const { return m_copied; }
    // How often a change to the history started the copy over.
    int Restarts() const { return m_restarts; }

private:
    int m_id;
    std::unique_ptr<unsigned char[]> m_clip; // not cleared first: it is copied over
    size_t m_size = 0;
    size_t m_copied = 0;
    int64_t m_changes = -1; // the connection's change count when the copy began
    int m_restarts = 0;
};

// The first `maxChars` characters of a row's description, read without
// loading the rest of a huge one. False when the row is gone.
bool ReadDescriptionHead(sqlite3* db, int id, size_t maxChars, wxString& text);
