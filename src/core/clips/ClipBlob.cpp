#include "core/clips/ClipBlob.h"

#include "core/clips/ClipData.h"
#include "core/options/LiveOptions.h"
#include "core/util/SizeText.h"

#include <wx/datstrm.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stream.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

ClipBlobOutputStream::ClipBlobOutputStream(int64_t budget)
    : m_budget(std::max<int64_t>(budget, 0))
{
}

const void* ClipBlobOutputStream::GetBytes() const
{
    return GetOutputStreamBuffer()->GetBufferStart();
}

size_t ClipBlobOutputStream::GetBytesLength() const
{
    return size_t(GetLength());
}

size_t ClipBlobOutputStream::OnSysWrite(const void* buffer, size_t size)
{
    if (GetLastError() != wxSTREAM_NO_ERROR)
        return 0;
    if (uint64_t(size) > uint64_t(m_budget)) {
        m_tooLarge = true;
        m_lasterror = wxSTREAM_WRITE_ERROR;
        return 0;
    }
    const size_t written = wxMemoryOutputStream::OnSysWrite(buffer, size);
    if (written == size)
        m_budget -= int64_t(size);
    else
        m_lasterror = wxSTREAM_WRITE_ERROR;
    return written;
}

bool SerializeClipFormat(const MCFormatData& format, wxDataOutputStream& out)
{
    const wxScopedCharBuffer name = format.name.utf8_str();
    if (!format.name.empty() && name.length() == 0)
        return false;
    // A longer name could not be read back.
    if (name.length() > kMaxFormatNameBytes)
        return false;
    const size_t dataLength = format.data.GetDataLen();
    constexpr size_t kMax32 = std::numeric_limits<uint32_t>::max();
    if (dataLength > kMax32)
        return false;

    out.Write32(wxUint32(format.id));
    out.Write32(wxUint32(dataLength));
    out.Write32(wxUint32(name.length()));
    if (name.length())
        out.Write8(reinterpret_cast<const wxUint8*>(name.data()), name.length());
    if (dataLength)
        out.Write8(static_cast<const wxUint8*>(format.data.GetData()), dataLength);
    return out.IsOk();
}

namespace {

// A zlib (RFC 1950) compressing filter at the default level. The deflate
// state (about 270 KB) is kept per thread and reset for each clip: setting it
// up and tearing it down for every capture cost more than compressing a
// typical clip. Output is byte for byte what a fresh stream gives, except
// where bytes do not shrink: a picture's PNG or JPEG is compressed already,
// and deflating 36 MB of it at the default level took seconds (most of a
// large picture's way into the history) to save nothing. Such runs go into
// the stream as stored blocks, which every reader of the blob inflates as
// before; the same bytes always give the same blob, as the duplicate test
// needs.
class ZlibWriter : public wxFilterOutputStream
{
public:
    // Bytes compressed to see whether they shrink, and bytes stored as they
    // are when they did not, before the next trial.
    static constexpr size_t kTrialBytes = size_t(1) << 20;
    static constexpr size_t kStoredRunBytes = size_t(15) << 20;

    explicit ZlibWriter(wxOutputStream& sink)
        : wxFilterOutputStream(sink), m_zlib(State())
    {
        if (!m_zlib)
            m_lasterror = wxSTREAM_WRITE_ERROR;
        else
            StartTrial();
    }

    ~ZlibWriter() override
    {
        if (!m_zlib)
            return;
        deflateReset(m_zlib);
        // A reset keeps the level; the next clip starts at the default one.
        if (m_storing)
            deflateParams(m_zlib, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY);
    }

    bool Close() override
    {
        if (m_zlib && IsOk())
            Deflate(nullptr, 0, Z_FINISH);
        return IsOk() && m_parent_o_stream->IsOk();
    }

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override
    {
        if (!m_zlib || !IsOk())
            return 0;
        // A format's bytes come in one write: a large one gets a trial of
        // its own, whatever the format before it was.
        if (size >= kTrialBytes) {
            if (!m_storing)
                StartTrial();
            else if (!NextRun())
                return 0;
        }
        return Deflate(static_cast<const Bytef*>(buffer), size, Z_NO_FLUSH) ? size : 0;
    }

private:
    static z_stream* State()
    {
        struct Holder
        {
            z_stream zlib{};
            bool ok = deflateInit(&zlib, Z_DEFAULT_COMPRESSION) == Z_OK;
            ~Holder()
            {
                if (ok)
                    deflateEnd(&zlib);
            }
        };
        thread_local Holder holder;
        return holder.ok ? &holder.zlib : nullptr;
    }

    bool Deflate(const Bytef* in, size_t size, int flush)
    {
        do {
            // A step ends where the trial or the stored run does.
            const uInt step = uInt(std::min({size, m_runLeft, size_t(std::numeric_limits<uInt>::max())}));
            m_zlib->next_in = const_cast<Bytef*>(in);
            m_zlib->avail_in = step;
            const int finish = step == size ? flush : Z_NO_FLUSH;
            int rc;
            do {
                rc = Emit([&] { return deflate(m_zlib, finish); });
                if (rc == Z_STREAM_ERROR)
                    return false;
            } while (m_zlib->avail_out == 0 || (finish == Z_FINISH && rc != Z_STREAM_END));
            in += step;
            size -= step;
            m_runLeft -= step;
            if (m_runLeft == 0 && !NextRun())
                return false;
        } while (size > 0);
        return true;
    }

    // Runs `call` (deflate or deflateParams) with room for its output and
    // hands on what it wrote; Z_STREAM_ERROR on any failure.
    template <typename Call>
    int Emit(Call call)
    {
        m_zlib->next_out = m_out;
        m_zlib->avail_out = sizeof m_out;
        const int rc = call();
        const size_t produced = sizeof m_out - m_zlib->avail_out;
        if (rc == Z_STREAM_ERROR ||
            (produced && m_parent_o_stream->Write(m_out, produced).LastWrite() != produced)) {
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return Z_STREAM_ERROR;
        }
        return rc;
    }

    void StartTrial()
    {
        m_runLeft = kTrialBytes;
        m_trialIn = m_zlib->total_in;
        m_trialOut = m_zlib->total_out;
    }

    // At the end of a trial or a stored run: the level for the next run.
    bool NextRun()
    {
        // What the trial's bytes became, give or take the part still
        // pending in the compressor (well under 3 % of a trial).
        const bool shrinks = !m_storing && (m_zlib->total_out - m_trialOut) * 100 < (m_zlib->total_in - m_trialIn) * 97;
        if (!m_storing && shrinks) {
            StartTrial();
            return true;
        }
        m_storing = !m_storing;
        const int level = m_storing ? Z_NO_COMPRESSION : Z_DEFAULT_COMPRESSION;
        int rc;
        // The input so far is compressed at the old level first; Z_BUF_ERROR
        // asks for more room.
        do
            rc = Emit([&] { return deflateParams(m_zlib, level, Z_DEFAULT_STRATEGY); });
        while (rc == Z_BUF_ERROR);
        if (rc != Z_OK) {
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return false;
        }
        if (m_storing)
            m_runLeft = kStoredRunBytes;
        else
            StartTrial();
        return true;
    }

    z_stream* m_zlib;
    Bytef m_out[16384];
    bool m_storing = false;
    size_t m_runLeft = 0;
    uLong m_trialIn = 0, m_trialOut = 0;
};

} // namespace

std::unique_ptr<ClipBlobOutputStream> SerializeCompressedClip(const MCContentDataBase& clip, int32_t budget)
{
    auto blob = std::make_unique<ClipBlobOutputStream>(budget);
    const auto& formats = clip.formats;
    bool ok = false;
    {
        ZlibWriter zlib(*blob);
        if (zlib.IsOk() && formats.size() <= kMaxClipFormats) {
            wxDataOutputStream out(zlib);
            out.Write16(1);
            out.Write16(wxUint16(formats.size()));
            ok = out.IsOk();
            for (const auto& format : formats) {
                if (!ok)
                    break;
                ok = format && SerializeClipFormat(*format, out);
            }
        }
        if (!zlib.Close())
            ok = false;
    }
    if (ok && blob->GetLastError() == wxSTREAM_NO_ERROR)
        return blob;

    if (blob->IsTooLarge())
        wxLogError(_("The clip is too large to save to the database."));
    else
        wxLogError(_("Could not serialize the clip for saving to the database."));
    return nullptr;
}

namespace {

// Hands out the decoded layout of a blob piece by piece and stops at the
// first sign of damage: truncation, a zlib error or checksum mismatch, or
// more output than the caller allows.
class BlobReader
{
public:
    BlobReader(const void* blob, size_t length, bool compressed, size_t maxDecoded, size_t maxFormat)
        : m_in(static_cast<const Bytef*>(blob)), m_inLength(length),
          m_compressed(compressed), m_left(maxDecoded), m_maxFormat(maxFormat)
    {
        if (m_compressed) {
            std::memset(&m_zlib, 0, sizeof m_zlib);
            m_zlibStarted = inflateInit(&m_zlib) == Z_OK;
            m_failed = !m_zlibStarted;
            m_chunk.resize(kChunk);
        }
    }

    ~BlobReader()
    {
        if (m_zlibStarted)
            inflateEnd(&m_zlib);
    }

    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;

    // Fills exactly `size` bytes or fails for good.
    bool Read(void* out, size_t size)
    {
        if (m_failed)
            return Fail();
        if (size > m_left) {
            m_tooLarge = true;
            return Fail();
        }
        m_left -= size;
        return m_compressed ? Inflate(static_cast<Bytef*>(out), size) : Copy(out, size);
    }

    bool ReadU16(uint16_t& v)
    {
        unsigned char b[2];
        if (!Read(b, 2))
            return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }

    bool ReadU32(uint32_t& v)
    {
        unsigned char b[4];
        if (!Read(b, 4))
            return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }

    // Reads `size` bytes into a buffer that grows only as they arrive, so a
    // length field alone never makes us allocate.
    bool ReadInto(wxMemoryBuffer& buffer, size_t size)
    {
        if (m_failed)
            return Fail();
        if (size > m_left || size > m_maxFormat) {
            m_tooLarge = true;
            return Fail();
        }
        if (!m_compressed && size > m_inLength - m_pos)
            return Fail();
        constexpr size_t kFirstStep = 64 * 1024;
        if (size <= kFirstStep || !m_compressed) {
            // Sized exactly: a growing toolkit buffer keeps 1 KiB to spare,
            // which thousands of small formats would multiply.
            wxMemoryBuffer exact(std::max<size_t>(size, 1)); // never without storage
            if (size && !Read(exact.GetWriteBuf(size), size))
                return Fail();
            exact.SetDataLen(size);
            buffer = exact;
            return true;
        }
        size_t have = 0;
        while (have < size) {
            const size_t target = m_compressed ? std::min(size, std::max(kFirstStep, have * 2)) : size;
            void* dst = buffer.GetWriteBuf(target);
            if (!dst || !Read(static_cast<char*>(dst) + have, target - have))
                return Fail();
            have = target;
            buffer.UngetWriteBuf(have);
        }
        buffer.SetDataLen(size);
        return true;
    }

    // Whether a length went past the bounds (rather than the blob being damaged).
    bool TooLarge() const { return m_tooLarge; }

    // True when the layout is used up exactly and, for a zlib stream, the
    // stream ended there with a good checksum and nothing after it.
    bool AtCleanEnd()
    {
        if (m_failed)
            return false;
        if (!m_compressed)
            return m_pos == m_inLength;
        if (m_chunkPos != m_chunkEnd)
            return false;  // decoded bytes after the layout
        if (!m_streamEnd) {
            Bytef probe;
            m_zlib.next_out = &probe;
            m_zlib.avail_out = 1;
            const int rc = inflate(&m_zlib, Z_NO_FLUSH);
            if (rc != Z_STREAM_END || m_zlib.avail_out != 1)
                return false;
            m_streamEnd = true;
        }
        return m_zlib.avail_in == 0 && m_inUsed == m_inLength;
    }

private:
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    bool Copy(void* out, size_t size)
    {
        if (size > m_inLength - m_pos)
            return Fail();
        if (size)
            std::memcpy(out, m_in + m_pos, size);
        m_pos += size;
        return true;
    }

    void FeedInput()
    {
        if (m_zlib.avail_in == 0 && m_inUsed < m_inLength) {
            const size_t step = std::min<size_t>(m_inLength - m_inUsed, std::numeric_limits<uInt>::max());
            m_zlib.next_in = const_cast<Bytef*>(m_in + m_inUsed);
            m_zlib.avail_in = uInt(step);
            m_inUsed += step;
        }
    }

    // Small reads (the many length fields and names) are served from a chunk
    // decoded ahead: one inflate call per field would cost more than the
    // field. Large reads go straight into their destination.
    bool Inflate(Bytef* out, size_t size)
    {
        const size_t buffered = std::min(size, m_chunkEnd - m_chunkPos);
        if (buffered) {
            std::memcpy(out, m_chunk.data() + m_chunkPos, buffered);
            m_chunkPos += buffered;
            out += buffered;
            size -= buffered;
        }
        if (size == 0)
            return true;
        if (size >= kChunk)
            return InflateInto(out, size);
        if (!Refill() || m_chunkEnd < size)
            return Fail();
        std::memcpy(out, m_chunk.data(), size);
        m_chunkPos = size;
        return true;
    }

    // Decodes up to a chunk; stops early only at the end of the stream.
    bool Refill()
    {
        m_chunkPos = m_chunkEnd = 0;
        if (m_streamEnd)
            return true;
        m_zlib.next_out = m_chunk.data();
        m_zlib.avail_out = uInt(kChunk);
        while (m_zlib.avail_out > 0) {
            FeedInput();
            const int rc = inflate(&m_zlib, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                m_streamEnd = true;
                break;
            }
            if (rc != Z_OK)
                return false;
        }
        m_chunkEnd = kChunk - m_zlib.avail_out;
        return true;
    }

    bool InflateInto(Bytef* out, size_t size)
    {
        while (size > 0) {
            if (m_streamEnd)
                return Fail();
            const uInt step = uInt(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
            m_zlib.next_out = out;
            m_zlib.avail_out = step;
            while (m_zlib.avail_out > 0) {
                FeedInput();
                const int rc = inflate(&m_zlib, Z_NO_FLUSH);
                if (rc == Z_STREAM_END) {
                    m_streamEnd = true;
                    if (m_zlib.avail_out > 0)
                        return Fail();
                    break;
                }
                // With input and room for output, anything but progress is
                // damage or an input that ends inside the stream.
                if (rc != Z_OK)
                    return Fail();
            }
            out += step;
            size -= step;
        }
        return true;
    }

    const Bytef* m_in;
    size_t m_inLength;
    bool m_compressed;
    size_t m_left;
    size_t m_maxFormat;
    bool m_tooLarge = false;
    bool m_failed = false;
    size_t m_pos = 0;     // uncompressed: next byte
    size_t m_inUsed = 0;  // compressed: bytes handed to zlib
    z_stream m_zlib{};
    bool m_zlibStarted = false;
    bool m_streamEnd = false;
    static constexpr size_t kChunk = 64 * 1024;
    std::vector<Bytef> m_chunk;
    size_t m_chunkPos = 0;
    size_t m_chunkEnd = 0;
};

// Names a stored clip may add to the format registry, which keeps every name
// for the life of the process: per blob (a clip with more formats new to
// this run than this is not one the program wrote) and in all. The names of
// one blob together are bounded as well.
constexpr size_t kMaxNewNamesPerBlob = 256;
constexpr size_t kMaxNamesFromBlobs = 8192;
constexpr size_t kMaxNameBytesPerBlob = 256 * 1024;
std::atomic<size_t> g_namesFromBlobs{0};

bool TakeNameBudget(size_t count)
{
    size_t used = g_namesFromBlobs.load();
    do {
        if (count > kMaxNamesFromBlobs - used)
            return false;
    } while (!g_namesFromBlobs.compare_exchange_weak(used, used + count));
    return true;
}

// The distinct names of one blob, each converted once.
struct BlobName
{
    wxString name;
    bool known = false; // already registered in this run
    uint32_t id = 0;
};
using BlobNames = std::unordered_map<std::string, BlobName>;

struct DecodedFormat
{
    BlobName* name = nullptr;
    MCFormatDataPtr format;
};

bool DecodeLayout(BlobReader& in, BlobNames& names, size_t& newNames, std::vector<DecodedFormat>& formats)
{
    uint16_t version = 0, count = 0;
    if (!in.ReadU16(version) || !in.ReadU16(count))
        return false;
    // The version is not checked: only version 1 was ever written.
    if (count > kMaxClipFormats)
        return false;
    formats.reserve(count);
    size_t nameBytes = 0;
    std::string utf8;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t id = 0, dataLength = 0, nameLength = 0;
        if (!in.ReadU32(id) || !in.ReadU32(dataLength) || !in.ReadU32(nameLength))
            return false;
        // No clipboard format has a longer name: refused before a byte of
        // it is read.
        nameBytes += nameLength;
        if (nameLength > kMaxFormatNameBytes || nameBytes > kMaxNameBytesPerBlob)
            return false;
        utf8.resize(nameLength);
        if (!in.Read(utf8.data(), nameLength))
            return false;
        auto [it, added] = names.try_emplace(utf8);
        if (added) {
            it->second.name = wxString::FromUTF8(utf8.data(), utf8.size());
            if (nameLength && it->second.name.empty())
                return false;  // not UTF-8: not something we wrote
            it->second.known = nameLength == 0 || FindFormatId(utf8) != 0;
            if (!it->second.known && ++newNames > kMaxNewNamesPerBlob)
                return false;
        }
        DecodedFormat format{&it->second, std::make_shared<MCFormatData>()};
        if (!in.ReadInto(format.format->data, dataLength))
            return false;
        formats.push_back(std::move(format));
    }
    return in.AtCleanEnd();
}

} // namespace

ClipDecodeBound StoredClipDecodeBound()
{
    constexpr size_t kMiB = 1024 * 1024;
    const int64_t optionMiB = GetLiveOptions().optFilterOutBigClips;
    const size_t perFormat =
        std::min<size_t>(std::max<int64_t>(optionMiB, kDefaultFormatLimitMiB), kMaxFormatLimitMiB) * kMiB;
    return {perFormat, std::min(kClipBlobMaxLength, perFormat * kLargeFormatsPerClip)};
}

bool DeserializeClip(MCContentDataBase& clip, const void* blob, size_t length, bool compressed,
                     size_t maxDecoded, size_t maxFormatBytes, bool* tooLarge)
{
    clip.formats.clear();
    if (tooLarge)
        *tooLarge = false;
    if (!blob && length)
        return false;
    BlobNames names;
    size_t newNames = 0;
    std::vector<DecodedFormat> decoded;
    {
        BlobReader in(blob, length, compressed, maxDecoded, maxFormatBytes);
        if (!DecodeLayout(in, names, newNames, decoded)) {
            if (tooLarge)
                *tooLarge = in.TooLarge();
            return false;
        }
    }
    // Ids are looked up only for a blob that decoded in full and within the
    // budgets above, so damaged or hostile blobs register no format names.
    if (newNames && !TakeNameBudget(newNames))
        return false;
    for (auto& [utf8, name] : names)
        name.id = GetFormatIdFromUtf8Name(utf8);
    clip.formats.reserve(decoded.size());
    for (auto& d : decoded) {
        d.format->id = d.name->id;
        d.format->name = d.name->name;
        clip.formats.push_back(std::move(d.format));
    }
    return true;
}

bool DeserializeClip(MCContentDataBase& clip, const wxMemoryBuffer& blob, bool compressed, bool* refusedForSize)
{
    const ClipDecodeBound bound = StoredClipDecodeBound();
    bool tooLarge = false;
    const bool ok =
        DeserializeClip(clip, blob.GetData(), blob.GetDataLen(), compressed, bound.total, bound.perFormat, &tooLarge);
    if (refusedForSize)
        *refusedForSize = !ok && tooLarge;
    if (ok)
        return true;
    // Said once a run: a list of such rows would repeat it on every look.
    static std::atomic<bool> said{false};
    if (tooLarge && !said.exchange(true))
        wxLogWarning(_("A stored clip is larger than any the program captures under its size limits (%s per "
                       "format, %s in all), so it was not opened."),
                     SizeText(bound.perFormat), SizeText(bound.total));
    return false;
}

MCContentData::MCContentData(const wxMemoryBuffer& blob, bool compressed)
    : MCContentData()
{
    DeserializeClip(*this, blob, compressed);
}
