#pragma once

// Every time limit of the desktop clipboard, with why it has its value.
// They act on each other, so they are read together:
//
//   a read's first answer   kOwnerTimeout, then kIdleOwnerLook looks up to
//                           kAnsweringOwnerTimeout
//   each later step         kAnsweringOwnerTimeout, and a transfer in
//                           chunks the pace (kTransferAllowance plus
//                           kFloorBytesPerMs)
//   the owner changing      kOwnerCheckInterval, then the other limits
//                           alone: the old owner serves the read to its end
//   the GUI thread's wait   the transfers' thread's deadline plus kFetchGrace,
//                           kConversionAllowance once the bytes are in
//   a transfer given up     kDrainIdle between steps, kDrainMost in all
//   the thread's connection kRetiredWindowKept per window, then
//                           kTransfersIdle
//   serving our own write   kServeIdle
//
// The GUI thread never waits on a limit of its own alone: the transfers'
// thread decides (it sees the owner's process at work and moves its
// deadline on), and kFetchGrace only catches a thread that a loaded
// machine runs late.

#include <chrono>
#include <cstddef>

namespace platform::clipboard::detail {

// How long one request may wait for the owner before its process is looked
// at. A hung owner costs about this once per open sequence: after the first
// time-out the sequence fails at once.
inline constexpr std::chrono::milliseconds kOwnerTimeout{1000};
// Past kOwnerTimeout the owner is waited for as long as its process is seen
// at work on a busy machine (a thread running or waiting for a CPU or the
// disk, CPU time spent, or reads and writes made), one look every
// kIdleOwnerLook, up to kAnsweringOwnerTimeout in all. An owner that sits
// idle with the request delivered is given up: giving up on one that is
// merely not scheduled lost clips under load. One that was at work and then
// sits idle without having answered is asked again instead: a plain Xlib
// owner (xclip) serves one requestor at a time and drops what another asks
// meanwhile (a second clipboard program reading the same copy).
inline constexpr std::chrono::milliseconds kIdleOwnerLook{250};
// How long each step may wait once the owner has answered in the sequence:
// a program that answers is slow only because the machine is busy, and
// giving up on it then loses a clip that was nearly read. Ten times the
// first wait: the owner has shown it is alive.
inline constexpr std::chrono::milliseconds kAnsweringOwnerTimeout{10000};
// A transfer in chunks must also keep a pace: it may take this long plus
// one millisecond per kFloorBytesPerMs bytes received. An owner that
// trickles its data would otherwise keep each chunk's time-out alive and
// hold the clipboard (and every capture) for as long as it likes. A picture
// of 35 MB at 20 MB/s needs under 2 s and is allowed over nine minutes:
// only an owner slower than the floor meets it. Copies are read in order,
// so these limits also bound how long an owner that lost the clipboard can
// keep the next copy waiting.
inline constexpr std::chrono::milliseconds kTransferAllowance{2000};
inline constexpr std::size_t kFloorBytesPerMs = 64;  // 64 KB/s
// How often a running read looks at who owns the clipboard: at once after
// its request (did the request go to the owner it was meant for?), then
// this often until the owner is seen to have lost the clipboard. From then
// on its window is watched instead: an owner goes on serving what it was
// asked before it lost the clipboard, so its clip is read to its end and
// comes before the next copy, unless the owner goes away first.
inline constexpr std::chrono::milliseconds kOwnerCheckInterval{25};
// How often the GUI thread's wait looks at its deadline while the loop has
// nothing else to do.
inline constexpr std::chrono::milliseconds kWaitRecheck{10};
// Past the transfers' thread's own deadline, the GUI thread stops waiting
// for it: the thread ends by itself then, and tells. It moves its deadline
// on while the owner works; a busy machine may run it late.
inline constexpr std::chrono::milliseconds kFetchGrace{1000};
// How long the GUI thread waits for the conversion of what a transfer
// brought (tens of milliseconds for a text of ten megabytes): this
// program's own work, which a busy machine only slows.
inline constexpr std::chrono::seconds kConversionAllowance{60};
// A transfer given up (too large, or the owner changed or fell silent) is
// still taken to its end, its data thrown away: a plain Xlib owner (xclip,
// xsel) whose receiving window vanishes mid-transfer dies of the X error
// and takes the clipboard with it. The owner may stay silent this long
// between two steps, and the whole drain may take this long, before the
// window goes anyway; an owner whose window goes away ends it at once.
// Longer than any read's wait: no one waits for a drain, only the owner's
// life is at stake.
inline constexpr std::chrono::milliseconds kDrainIdle{30000};
inline constexpr std::chrono::minutes kDrainMost{10};
// How long the window of an ended transfer is kept for its owner: an owner
// may still touch it after the last chunk.
inline constexpr std::chrono::seconds kRetiredWindowKept{5};
// The transfers' connection and thread end once nothing has been under way
// for this long (retired windows count as under way): the reads of one
// capture, and of a burst, share one connection.
inline constexpr std::chrono::milliseconds kTransfersIdle{3000};
// A requestor that stops taking the chunks of our own large write lets go
// of the write after this.
inline constexpr std::chrono::milliseconds kServeIdle{5000};
// How often the requestors of our own large write are looked at for that.
inline constexpr std::chrono::milliseconds kServeIdleCheck{1000};

} // namespace platform::clipboard::detail
