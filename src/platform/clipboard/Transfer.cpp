#include "platform/clipboard/Transfer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/mman.h>

namespace platform::clipboard {

namespace detail {
namespace {

TransferAtoms g_atoms;

struct WorkObservers
{
    std::mutex mutex;
    WorkObserver observer;
};
WorkObservers& WorkObserverState()
{
    static WorkObservers* const state = new WorkObservers;
    return *state;
}

void Finish(Transfer& t, Fetch result)
{
    t.finished = true;
    t.result = result;
    if (result != Fetch::Ok)
        t.data.Clear();
}

// Size in bytes of what the property holds, as the client receives it (32-bit
// items come as longs, as GTK hands them over).
std::size_t ClientBytes(int format, unsigned long items)
{
    return format == 32 ? items * sizeof(long) : format == 16 ? items * sizeof(short) : items;
}

// Adds the UTF-16 units of a chunk of text to the transfer's; false when
// they no longer fit. Counted low where the bytes are not valid UTF-8 (the
// conversion decides), so no text that fits is refused. A value sent whole
// is in memory already: the conversion tells its size as copied.
bool CountUnits(Transfer& t, const unsigned char* data, std::size_t bytes)
{
    if (!t.incremental || t.maxUnits == std::size_t(-1))
        return true;
    std::size_t units = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        units += data[i] != 0 && (data[i] & 0xC0) != 0x80;
    t.units += units;
    return t.units + 1 <= t.maxUnits;  // and the terminating zero unit
}

// Appends the transfer property's value when it fits the bound and deletes
// it; TooLarge (and nothing read) when it would not fit.
Fetch TakeProperty(Display* d, Transfer& t, bool& empty)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (!PeekProperty(d, t.window, type, after))
        return Fetch::Refused;
    const std::size_t room = t.cap - t.data.Size();
    if (after > room) {
        // The whole value at once tells its size; chunks past an announced
        // size within the bound tell none.
        t.announced = t.incremental ? 0 : after;
        t.received += after;
        XDeleteProperty(d, t.window, Atoms().property);  // in chunks: asks for the next one
        t.ownerDone = !t.incremental;
        return Fetch::TooLarge;
    }
    data = nullptr;
    if (XGetWindowProperty(d, t.window, Atoms().property, 0, long((after + 3) / 4), True, AnyPropertyType, &type,
                           &format, &items, &after, &data) != Success)
        return Fetch::Refused;
    const std::size_t bytes = data ? ClientBytes(format, items) : 0;
    empty = bytes == 0;
    if (!empty) {
        t.type = type;
        t.format = format;
    }
    t.ownerDone = !t.incremental || empty;
    t.received += bytes;
    if (bytes > room || !CountUnits(t, data, bytes)) {
        XFree(data);
        return Fetch::TooLarge;
    }
    const bool kept = bytes == 0 || t.data.Append(data, bytes);
    if (kept && bytes)
        ObserveWork("chunk", bytes);
    if (data)
        XFree(data);
    return kept ? Fetch::Ok : Fetch::TooLarge;
}

} // namespace

const TransferAtoms& Atoms()
{
    return g_atoms;
}

void InternAtoms(Display* d)
{
    // Atoms are the server's: the same on every connection.
    static std::once_flag interned;
    std::call_once(interned, [d] {
        char* names[] = {const_cast<char*>("KESTRIVON_SELECTION"), const_cast<char*>("INCR"),
                         const_cast<char*>("CLIPBOARD")};
        Atom atoms[3] = {};
        XInternAtoms(d, names, 3, False, atoms);
        g_atoms.property = atoms[0];
        g_atoms.incr = atoms[1];
        g_atoms.clipboard = atoms[2];
    });
}

void ObserveWork(std::string_view step, std::size_t bytes)
{
    std::lock_guard lock(WorkObserverState().mutex);
    if (WorkObserverState().observer)
        WorkObserverState().observer(step, bytes);
}

Piece::Piece(std::size_t capacity) : m_capacity(capacity)
{
    void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_data = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

Piece::~Piece()
{
    if (m_data)
        munmap(m_data, m_capacity);
}

Piece::Piece(Piece&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(other.m_size), m_capacity(other.m_capacity)
{
}

void Piece::Put(const std::uint8_t* data, std::size_t bytes)
{
    std::memcpy(m_data + m_size, data, bytes);
    m_size += bytes;
}

void Received::Reserve(std::size_t bytes)
{
    if (m_pieces.empty() && bytes > 0)
        m_pieces.emplace_back(bytes);
}

bool Received::Append(const std::uint8_t* data, std::size_t bytes)
{
    if (!m_pieces.empty() && m_pieces.back().Room() >= bytes) {
        m_pieces.back().Put(data, bytes);
        m_size += bytes;
        return true;
    }
    Piece piece(std::max(bytes, kPieceBytes));
    if (piece.Room() < bytes)
        return false;
    piece.Put(data, bytes);
    m_pieces.push_back(std::move(piece));
    m_size += bytes;
    return true;
}

Bytes Received::Take()
{
    Bytes all(m_size);
    CopyTo(all.data());
    Clear();
    return all;
}

std::string_view Received::Joined()
{
    if (m_pieces.size() > 1) {
        Piece whole(m_size);
        if (whole.Room() < m_size)
            return {};
        for (const Piece& piece : m_pieces)
            whole.Put(piece.Data(), piece.Size());
        m_pieces.clear();
        m_pieces.push_back(std::move(whole));
    }
    if (m_pieces.empty())
        return {};
    return {reinterpret_cast<const char*>(m_pieces.front().Data()), m_pieces.front().Size()};
}

void Received::CopyTo(std::uint8_t* out) const
{
    for (const Piece& piece : m_pieces) {
        if (piece.Size())
            std::memcpy(out, piece.Data(), piece.Size());
        out += piece.Size();
    }
}

void Received::Clear()
{
    std::vector<Piece>().swap(m_pieces);
    m_size = 0;
}

std::chrono::steady_clock::time_point Transfer::Deadline() const
{
    if (!incremental)
        return deadline;
    const auto earned = std::chrono::milliseconds(received / kFloorBytesPerMs);
    return std::min(deadline, started + kTransferAllowance + earned);
}

bool PeekProperty(Display* d, Window w, Atom& type, unsigned long& bytes)
{
    int format = 0;
    unsigned long items = 0;
    unsigned char* data = nullptr;
    type = None;
    bytes = 0;
    if (XGetWindowProperty(d, w, Atoms().property, 0, 0, False, AnyPropertyType, &type, &format, &items, &bytes,
                           &data) != Success)
        return false;
    if (data)
        XFree(data);
    return true;
}

void OnTransferEvent(Display* d, Transfer& t, XEvent& ev)
{
    if (t.finished)
        return;
    if (ev.type == SelectionNotify) {
        if (ev.xselection.property == None) {
            t.ownerDone = true;
            Finish(t, Fetch::Refused);
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, t.window, Atoms().property, 0, 1, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) != Success) {
            Finish(t, Fetch::Refused);
            return;
        }
        if (type == Atoms().incr) {
            // The value is a lower bound of the size.
            const unsigned long atLeast =
                data && format == 32 && items == 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
            if (data)
                XFree(data);
            t.incremental = true;
            t.announced = atLeast;
            if (atLeast > t.cap) {
                // Refused, but the chunks still come (and go unread).
                XDeleteProperty(d, t.window, Atoms().property);
                XFlush(d);
                Finish(t, Fetch::TooLarge);
                return;
            }
            t.data.Reserve(atLeast);
            // The owner answers: each chunk may now wait longer, and the
            // pace counts from here (a busy machine delays the answer).
            t.step = kAnsweringOwnerTimeout;
            t.started = std::chrono::steady_clock::now();
            t.deadline = t.started + t.step;
            XDeleteProperty(d, t.window, Atoms().property);  // asks for the first chunk
            XFlush(d);
            return;
        }
        if (data)
            XFree(data);
        bool empty = false;
        Finish(t, TakeProperty(d, t, empty));
        return;
    }
    if (ev.type == PropertyNotify && t.incremental && ev.xproperty.atom == Atoms().property &&
        ev.xproperty.state == PropertyNewValue) {
        if (t.counting) {
            Atom type = None;
            unsigned long after = 0;
            if (!PeekProperty(d, t.window, type, after) || type == None)
                return;  // one already taken
            XDeleteProperty(d, t.window, Atoms().property);
            XFlush(d);
            t.received += after;
            t.deadline = std::chrono::steady_clock::now() + t.step;
            if (after == 0) {
                t.ownerDone = true;
                t.announced = t.received;
                Finish(t, Fetch::TooLarge);
            }
            return;
        }
        bool empty = false;
        if (const Fetch taken = TakeProperty(d, t, empty); taken != Fetch::Ok) {
            if (taken == Fetch::TooLarge && t.announced == 0 && !t.ownerDone) {
                // Too large, and its owner did not say how large: the rest
                // is taken to its end anyway (the owner must see its
                // transfer end), so it is counted there and the size copied
                // can be told.
                t.data.Clear();
                t.counting = true;
                XFlush(d);
                t.deadline = std::chrono::steady_clock::now() + t.step;
                return;
            }
            Finish(t, taken);
            return;
        }
        XFlush(d);  // the deletion asks for the next chunk
        t.deadline = std::chrono::steady_clock::now() + t.step;
        if (empty)
            Finish(t, Fetch::Ok);  // a chunk of length 0 ends the transfer
    }
}

Fetch EndedEarly(const Transfer& t, Fetch otherwise)
{
    // The size stays untold: the owner did not send all of it.
    return t.counting ? Fetch::TooLarge : otherwise;
}

bool OnDrainEvent(Display* d, Transfer& t, XEvent& ev)
{
    const Atom property = Atoms().property;
    Atom type = None;
    unsigned long after = 0;
    if (ev.type == SelectionNotify) {
        // A late answer to the request itself.
        if (ev.xselection.property == None) {
            t.ownerDone = true;
            return true;
        }
        PeekProperty(d, t.window, type, after);
        t.incremental = type == Atoms().incr;
        t.ownerDone = !t.incremental;
        XDeleteProperty(d, t.window, property);  // with chunks: asks for the first
        XFlush(d);
        return true;
    }
    if (ev.type != PropertyNotify || !t.incremental || ev.xproperty.atom != property ||
        ev.xproperty.state != PropertyNewValue || !PeekProperty(d, t.window, type, after) || type == None)
        return false;  // not a chunk, or one already taken
    // One of length 0 ends the transfer.
    XDeleteProperty(d, t.window, property);
    XFlush(d);
    t.ownerDone = after == 0;
    return true;
}

} // namespace detail

void SetWorkObserverForTesting(WorkObserver observer)
{
    std::lock_guard lock(detail::WorkObserverState().mutex);
    detail::WorkObserverState().observer = std::move(observer);
}

} // namespace platform::clipboard
