#pragma once

// One transfer of a target from its owner, step by step on the transfers'
// connection: the answer, the chunks of an incremental transfer, a target
// too large refused from the size its owner announces or as soon as its
// chunks pass the bound, and a transfer given up taken to its end unread.
// The bytes go into memory straight from the system, in pieces.

#include "platform/ClipboardConvert.h"
#include "platform/clipboard/TimeLimits.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::clipboard::detail {

using convert::Bytes;

enum class Fetch { Ok, Refused, TooLarge, TimedOut, OwnerChanged };

// The atoms every transfer names: the server's, the same on every
// connection. Interned by the first transfers' thread, before any transfer.
struct TransferAtoms
{
    Atom property = None, incr = None, clipboard = None;
};
const TransferAtoms& Atoms();
void InternAtoms(Display* d);

// Tells the tests' observer of a step of work (see SetWorkObserverForTesting).
void ObserveWork(std::string_view step, std::size_t bytes);

// Memory straight from the system for a piece of a transfer, given back
// whole when it goes: the allocator kept freed blocks of a megabyte for its
// next ones (13 MB stayed after a picture was refused).
class Piece
{
public:
    // Null data when the system has no memory to give.
    explicit Piece(std::size_t capacity);
    ~Piece();
    Piece(Piece&& other) noexcept;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    Piece& operator=(Piece&&) = delete;

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    std::size_t Room() const { return m_data ? m_capacity - m_size : 0; }
    void Put(const std::uint8_t* data, std::size_t bytes);

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The bytes of a transfer as they came, in pieces: growing one block by
// doubling held the old and the new block at once, 64 MiB for a transfer
// given up at 40.
class Received
{
public:
    std::size_t Size() const { return m_size; }

    // The owner announced this much: one piece for all of it. Memory never
    // written costs nothing, should it send less.
    void Reserve(std::size_t bytes);
    // False when there was no memory for it (nothing kept of it then).
    bool Append(const std::uint8_t* data, std::size_t bytes);
    // All of it in one block.
    Bytes Take();
    // All of it in one piece, where it stays: joined once when it came in
    // several. Empty when there was no memory to join it.
    std::string_view Joined();
    void CopyTo(std::uint8_t* out) const;
    void Clear();

private:
    static constexpr std::size_t kPieceBytes = 1u << 20;
    std::vector<Piece> m_pieces;
    std::size_t m_size = 0;
};

struct Transfer
{
    Window window = None;
    std::size_t cap = 0;
    std::chrono::milliseconds step = kOwnerTimeout;  // the wait for each answer
    bool incremental = false;
    bool finished = false;
    // The owner has nothing more to send to the window: it refused, sent
    // one value, or ended its chunks.
    bool ownerDone = false;
    Fetch result = Fetch::TimedOut;
    Received data;
    // A text in UTF-8 read for UTF-16 of at most this many units: refused
    // once its chunks make more, not only once they pass `cap` (three bytes
    // a unit at the most).
    std::size_t maxUnits = std::size_t(-1);
    std::size_t units = 0;
    std::size_t announced = 0;  // the target's size as its owner gave it before sending it
    std::size_t received = 0;  // bytes taken in so far, kept or not
    // Past the bound, its size not announced: the rest of the chunks is
    // counted, not kept, up to the last, whose end tells the size.
    bool counting = false;
    Atom type = None;  // of the last value taken
    int format = 0;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point deadline;  // of the next answer

    // The next answer's deadline, or the pace's if that comes first. The
    // pace counts from the first chunk on: before it, the owner's answer is
    // waited for as any other.
    std::chrono::steady_clock::time_point Deadline() const;
};

// The type and size in bytes of the transfer property of `w`, read without
// its data; false when it cannot be read.
bool PeekProperty(Display* d, Window w, Atom& type, unsigned long& bytes);

// A step of a transfer someone waits for.
void OnTransferEvent(Display* d, Transfer& t, XEvent& ev);

// How a transfer someone waits for ends early: what its owner sent is too
// large (counted past the bound) or, before that, `otherwise`.
Fetch EndedEarly(const Transfer& t, Fetch otherwise);

// Takes a step of a transfer given up, without keeping anything: deleting
// the value unread asks for the next chunk. True when the owner did
// something.
bool OnDrainEvent(Display* d, Transfer& t, XEvent& ev);

} // namespace platform::clipboard::detail
