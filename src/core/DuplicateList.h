#pragma once

// The compressed blobs of the newest N history rows, newest first, so that a
// new clip can be compared with them without reading the database. Two clips
// are duplicates when their blobs are equal byte for byte.

#include <wx/buffer.h>

#include <cstddef>
#include <cstdint>
#include <deque>

class MyDataProvider;

class DuplicateList
{
public:
    // Capacity 0 switches the duplicate test off.
    DuplicateList(size_t capacity, MyDataProvider* provider);
    ~DuplicateList();
    DuplicateList(const DuplicateList&) = delete;
    DuplicateList& operator=(const DuplicateList&) = delete;

    // While filling: shares the buffer. After an insert: copies the bytes.
    // Both put the entry first, dropping the last one when full.
    void Push(int32_t id, const wxMemoryBuffer& blob);
    void Add(int32_t id, const void* bytes, size_t length);
    bool Contains(const void* bytes, size_t length) const;
    // Whether a listed blob repeats `bytes`, also for a copy of the list.
    static bool SameBytes(const void* listed, size_t listedLength, const void* bytes, size_t length);

    // Reloads when a listed row was deleted, so the list again holds the
    // newest rows that remain.
    void OnClipDeleted(int32_t id, MyDataProvider* provider);
    void Reload(MyDataProvider* provider);
    void SetCapacity(size_t capacity, MyDataProvider* provider);

    size_t GetCount() const { return m_entries.size(); }
    size_t GetCapacity() const { return m_capacity; }
    // Row id of entry i, newest first.
    int32_t GetId(size_t i) const { return m_entries[i].id; }
    // Blob of entry i; a copy shares the bytes, which never change.
    const wxMemoryBuffer& GetBlob(size_t i) const { return m_entries[i].blob; }

private:
    struct Entry
    {
        int32_t id;
        wxMemoryBuffer blob;
    };

    void Fill(MyDataProvider* provider);

    std::deque<Entry> m_entries;
    size_t m_capacity;
};
