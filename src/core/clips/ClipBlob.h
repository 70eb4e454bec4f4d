#pragma once

// The one stored form of a clip: every format, in list order, as
// (id, data length, name length, name, data) after a 16-bit version and
// count, all little-endian, compressed as a zlib (RFC 1950) stream. Equal
// clips give equal bytes, which is what the duplicate test compares.

#include <wx/mstream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class MCContentDataBase;
class MCFormatData;
class wxDataOutputStream;
class wxMemoryBuffer;

// Most formats a clip may have, written or read. Far above what any
// clipboard offers, and low enough that a crafted blob of empty formats
// costs little to refuse or decode.
inline constexpr size_t kMaxClipFormats = 4096;

// Largest text or blob a history connection accepts (SQLite's length limit
// as the library is built). A decoded blob never grows past it either.
inline constexpr size_t kClipBlobMaxLength = 1000000000;

// A memory stream that stops at a byte budget, so a clip that would not fit
// into a row fails at the first write past it instead of in the database.
class ClipBlobOutputStream : public wxMemoryOutputStream
{
public:
    // Writes fail from the moment `cancel` (when given) is set.
    explicit ClipBlobOutputStream(int64_t budget, const std::atomic<bool>* cancel = nullptr);

    bool IsTooLarge() const { return m_tooLarge; }
    bool IsCancelled() const { return m_cancelled; }
    const void* GetBytes() const;
    size_t GetBytesLength() const;

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;

private:
    int64_t m_budget;
    const std::atomic<bool>* m_cancel;
    bool m_tooLarge = false;
    bool m_cancelled = false;
};

// Bytes that do not shrink (a picture's PNG) go into the blob as they are:
// a trial is compressed (far more bytes than the compressor holds back, so
// that what it wrote tells), and when it did not shrink, a run of bytes
// after it is stored before the next trial.
inline constexpr size_t kClipBlobTrialBytes = size_t(1) << 20;
inline constexpr size_t kClipBlobStoredRunBytes = size_t(15) << 20;

// Null (with an error record in the log) when the compressed blob would pass
// the budget or cannot be written (also for more than kMaxClipFormats
// formats: such a blob could not be read back). Null without a record once
// `cancel` is set: a large clip takes seconds, which an ending program
// does not wait for.
std::unique_ptr<ClipBlobOutputStream> SerializeCompressedClip(const MCContentDataBase& clip, int32_t budget,
                                                              const std::atomic<bool>* cancel = nullptr,
                                                              size_t storedRunBytes = kClipBlobStoredRunBytes);

// One format record; false when the name cannot be encoded or a length
// does not fit into 32 bits.
bool SerializeClipFormat(const MCFormatData& format, wxDataOutputStream& out);

// Replaces the clip's formats by those of the blob. Blobs come from the
// database, so nothing in them is trusted: a damaged, truncated or
// inconsistent blob, one that would decode to more than maxDecoded bytes,
// one with more than kMaxClipFormats formats, one with a format name longer
// than kMaxFormatNameBytes (or 256 KiB of names in all), or one that would
// register more format names than a clip can bring (256 new to this run per
// blob, 8192 from all blobs together) leaves the clip empty and gives false.
// Memory grows only with the bytes that actually arrive.
// With `tooLarge` it says whether a length passed maxDecoded or
// maxFormatBytes (one format's data).
bool DeserializeClip(MCContentDataBase& clip, const void* blob, size_t length, bool compressed,
                     size_t maxDecoded = kClipBlobMaxLength, size_t maxFormatBytes = kClipBlobMaxLength,
                     bool* tooLarge = nullptr);

// The most a stored clip may decode to: what the capture could have read
// under its size limits. A format holds at most the per-format limit (the
// live option, never below its default, so clips taken under the default
// always open); the whole clip at most kLargeFormatsPerClip such formats,
// as an image offered in several encodings gives.
inline constexpr int64_t kDefaultFormatLimitMiB = 40;
inline constexpr int64_t kMaxFormatLimitMiB = 4096;
inline constexpr size_t kLargeFormatsPerClip = 4;
struct ClipDecodeBound
{
    size_t perFormat;
    size_t total;
};
ClipDecodeBound StoredClipDecodeBound();

// Stored blobs of the history and the snippets: decoded within
// StoredClipDecodeBound(); a blob refused for its size says so once a run
// and, with `tooLarge`, to the caller.
bool DeserializeClip(MCContentDataBase& clip, const wxMemoryBuffer& blob, bool compressed,
                     bool* tooLarge = nullptr);
