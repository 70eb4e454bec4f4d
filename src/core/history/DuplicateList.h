#pragma once

// The compressed blobs of the newest N history rows, newest first, so that a
// new clip can be compared with them. Two clips are duplicates when their
// blobs are equal byte for byte. A blob of up to kDuplicateKeptBytes is kept
// in memory; of a larger one only its length, and a new blob of that length
// is compared with the stored row itself: a few large pictures would
// otherwise keep the program larger by their size each.

#include <wx/buffer.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class MyDataProvider;

inline constexpr size_t kDuplicateKeptBytes = 256 * 1024;

class DuplicateList
{
public:
    // Whether the blob stored in row `id` is `bytes`; false when the row
    // cannot be read.
    using StoredRowCheck = std::function<bool(int32_t id, const void* bytes, size_t length)>;

    // One entry as a comparison away from the list sees it: the kept bytes
    // stay alive with the list's buffer (a copy of it may hold them).
    struct Recent
    {
        int32_t id;
        size_t length;
        bool kept;          // else only the length is known
        const void* bytes;  // when kept
    };

    // Capacity 0 switches the duplicate test off.
    DuplicateList(size_t capacity, MyDataProvider* provider);
    ~DuplicateList();
    DuplicateList(const DuplicateList&) = delete;
    DuplicateList& operator=(const DuplicateList&) = delete;

    // While filling: shares the buffer (a larger blob: its length), or a
    // row whose blob was too large to be read. After an insert: copies the
    // bytes (of a larger blob, its length). All put the entry first,
    // dropping the last one when full.
    void Push(int32_t id, const wxMemoryBuffer& blob);
    void PushLength(int32_t id, size_t length);
    void Add(int32_t id, const void* bytes, size_t length);
    // A blob of a length whose entry kept no bytes repeats it only when
    // `stored` says so; without it, it does not.
    bool Contains(const void* bytes, size_t length, const StoredRowCheck& stored = {}) const;
    // Whether a listed blob repeats `bytes`, also for a copy of the list.
    static bool SameBytes(const void* listed, size_t listedLength, const void* bytes, size_t length);
    static bool Repeats(const Recent& listed, const void* bytes, size_t length, const StoredRowCheck& stored);

    // Reloads when a listed row was deleted, so the list again holds the
    // newest rows that remain.
    void OnClipDeleted(int32_t id, MyDataProvider* provider);
    void Reload(MyDataProvider* provider);
    void SetCapacity(size_t capacity, MyDataProvider* provider);

    size_t GetCount() const { return m_entries.size(); }
    size_t GetCapacity() const { return m_capacity; }
    // Row id of entry i, newest first.
    int32_t GetId(size_t i) const { return m_entries[i].id; }
    // Blob of entry i, empty when only its length is kept; a copy shares the
    // bytes, which never change.
    const wxMemoryBuffer& GetBlob(size_t i) const { return m_entries[i].blob; }
    Recent GetRecent(size_t i) const;

private:
    struct Entry
    {
        int32_t id;
        size_t length;
        wxMemoryBuffer blob; // empty when the blob is longer than kDuplicateKeptBytes
    };

    void PushEntry(Entry entry);
    void Fill(MyDataProvider* provider);

    std::deque<Entry> m_entries;
    size_t m_capacity;
};
