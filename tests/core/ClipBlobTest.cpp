#include "core/clips/ClipBlob.h"
#include "core/clips/ClipData.h"
#include "core/options/LiveOptions.h"
#include "platform/Clipboard.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

MCFormatDataPtr Format(const std::string& name, const Bytes& data, uint32_t id = 0)
{
    auto f = std::make_shared<MCFormatData>();
    f->name = wxString::FromUTF8(name);
    f->id = id;
    f->data.AppendData(data.data(), data.size());
    return f;
}

Bytes Serialize(const MCContentDataBase& clip, int32_t budget = 1000000000,
                size_t storedRun = kClipBlobStoredRunBytes)
{
    auto blob = SerializeCompressedClip(clip, budget, nullptr, storedRun);
    if (!blob)
        return "<null>";
    return Bytes(static_cast<const char*>(blob->GetBytes()), blob->GetBytesLength());
}

// Into a buffer that doubles until the layout fits: most are a few KiB.
Bytes Inflate(const Bytes& z)
{
    for (size_t size = 64 * 1024;; size *= 2) {
        Bytes out(size, '\0');
        uLongf len = out.size();
        const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                                  reinterpret_cast<const Bytef*>(z.data()), z.size());
        if (rc == Z_BUF_ERROR && size < (size_t(1) << 30))
            continue;
        EXPECT_EQ(rc, Z_OK);
        out.resize(len);
        return out;
    }
}

Bytes Deflate(const Bytes& raw, int level = Z_DEFAULT_COMPRESSION)
{
    uLongf len = compressBound(raw.size());
    Bytes out(len, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                        reinterpret_cast<const Bytef*>(raw.data()), raw.size(), level), Z_OK);
    out.resize(len);
    return out;
}

void Put16(Bytes& b, uint16_t v) { b += char(v & 0xFF); b += char(v >> 8); }
void Put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF); }

// A layout record with lengths that may lie about what follows.
Bytes Record(uint32_t id, uint32_t dataLength, uint32_t nameLength, const Bytes& name, const Bytes& data)
{
    Bytes b;
    Put32(b, id);
    Put32(b, dataLength);
    Put32(b, nameLength);
    return b + name + data;
}

Bytes Layout(uint16_t count, const Bytes& records)
{
    Bytes b;
    Put16(b, 1);
    Put16(b, count);
    return b + records;
}

bool Decode(MCContentDataBase& clip, const Bytes& blob, bool compressed, size_t limit = kClipBlobMaxLength)
{
    return DeserializeClip(clip, blob.data(), blob.size(), compressed, limit);
}

TEST(ClipBlob, TextClipHasTheDocumentedLayout)
{
    MCContentDataBase clip;
    clip.AddTextFormat("abc");
    const Bytes blob = Serialize(clip);
    ASSERT_GE(blob.size(), 6u);
    EXPECT_EQ(uint8_t(blob[0]), 0x78);  // zlib header, default level
    EXPECT_EQ(uint8_t(blob[1]), 0x9C);

    Bytes expected = Layout(1, Record(13, 8, 14, "CF_UNICODETEXT", Bytes("a\0b\0c\0\0\0", 8)));
    ASSERT_EQ(expected.size(), 38u);
    EXPECT_EQ(Inflate(blob), expected);
    EXPECT_EQ(Serialize(clip), blob) << "equal clips must give equal blobs";
}

TEST(ClipBlob, RoundTripKeepsOrderNamesAndBytes)
{
    MCContentDataBase clip;
    clip.AddFormat(Format("HTML Format", "Version:0.9\r\nSourceURL:https://example.org/\r\n"));
    clip.AddFormat(Format("CF_DIB", Bytes(300, '\x7F') + Bytes("\0\1\2", 3), 8));
    clip.AddFormat(Format("application/x-empty", ""));
    clip.AddFormat(Format("Ünïcode name", "x"));

    const Bytes blob = Serialize(clip);
    MCContentData back(wxMemoryBuffer(), true);
    ASSERT_TRUE(Decode(back, blob, true));
    ASSERT_EQ(back.formats.size(), clip.formats.size());
    for (size_t i = 0; i < clip.formats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.formats[i]->name, clip.formats[i]->name);
        EXPECT_EQ(back.formats[i]->id, GetFormatIdFromName(clip.formats[i]->name));
        ASSERT_EQ(back.formats[i]->GetSize(), clip.formats[i]->GetSize());
        if (back.formats[i]->GetSize()) {
            EXPECT_EQ(std::memcmp(back.formats[i]->GetBytes(), clip.formats[i]->GetBytes(),
                                  back.formats[i]->GetSize()), 0);
        }
    }
    EXPECT_EQ(back.formats[1]->id, 8u);

    // The constructor from a blob decodes too.
    wxMemoryBuffer buffer;
    buffer.AppendData(blob.data(), blob.size());
    MCContentData fromCtor(buffer, true);
    EXPECT_EQ(fromCtor.formats.size(), 4u);
}

// Bytes that do not shrink (a picture's PNG is compressed already) go into
// the blob as they are, the rest is compressed as before: a large text's blob
// is the very one a plain zlib stream gives, and bytes that shrink after
// ones that did not are compressed again, in the same format or the next.
// Every blob reads back whole, and the same clip always gives the same blob.
// The stored runs are as short as a trial here, so that each case crosses
// them with a few MiB.
TEST(ClipBlob, BytesThatDoNotShrinkGoInAsTheyAreAndTheRestIsCompressed)
{
    constexpr size_t kTrial = kClipBlobTrialBytes, kRun = kTrial;
    std::mt19937 random(76);
    const auto noise = [&](size_t size) {
        Bytes bytes(size, '\0');
        for (char& c : bytes)
            c = char(random());
        return bytes;
    };
    const auto text = [](size_t size) {
        Bytes bytes;
        for (unsigned n = 0; bytes.size() < size; ++n)
            bytes += "line " + std::to_string(n) + " of a long log, copied from a terminal\n";
        bytes.resize(size);
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> formats;
        double mostOfRaw;  // the blob's most bytes, as a share of the formats'
    };
    const Case cases[] = {
        {"a large text, over several trials", {{"CF_UNICODETEXT", text(2 * kTrial + kTrial / 2)}}, 0.2},
        // A trial, a run, a trial that does not shrink either, a run.
        {"a picture's PNG", {{"image/png", noise(2 * kTrial + kRun + kRun / 2)}}, 1.001},
        // The PNG ends inside its stored run: the next format is tried anew.
        {"a PNG, then an uncompressed picture",
         {{"image/png", noise(kTrial + kRun / 4)}, {"image/bmp", text(kTrial)}}, 0.7},
        // Over two stored runs, the second left early for the text after it.
        {"a PNG between texts",
         {{"text/html", text(kTrial)},
          {"image/png", noise(2 * kTrial + kRun + kRun / 4)},
          {"CF_UNICODETEXT", text(kTrial)}},
         0.7},
        // The stored run ends inside the text: the rest is compressed.
        {"noise, then text in one format",
         {{"application/octet-stream", noise(kTrial + kRun / 2) + text(4 * kRun)}}, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCContentDataBase clip;
        Bytes records;
        size_t raw = 0;
        for (const auto& [name, bytes] : c.formats) {
            clip.AddFormat(Format(name, bytes));
            records += Record(0, uint32_t(bytes.size()), uint32_t(std::strlen(name)), name, bytes);
            raw += bytes.size();
        }
        const Bytes blob = Serialize(clip, 1000000000, kRun);
        ASSERT_NE(blob, "<null>");
        EXPECT_LE(double(blob.size()), c.mostOfRaw * double(raw));
        EXPECT_EQ(Serialize(clip, 1000000000, kRun), blob) << "equal clips must give equal blobs";
        if (c.formats.size() == 1 && std::string(c.formats[0].first) == "CF_UNICODETEXT") {
            EXPECT_TRUE(blob == Deflate(Layout(1, records))) << "a text's blob is not the one it was";
        }
        MCContentDataBase back;
        ASSERT_TRUE(Decode(back, blob, true));
        ASSERT_EQ(back.formats.size(), c.formats.size());
        for (size_t i = 0; i < c.formats.size(); ++i) {
            ASSERT_EQ(back.formats[i]->GetSize(), c.formats[i].second.size()) << i;
            EXPECT_EQ(std::memcmp(back.formats[i]->GetBytes(), c.formats[i].second.data(), back.formats[i]->GetSize()),
                      0) << i;
        }
    }
}

TEST(ClipBlob, StoredIdIsIgnoredInFavourOfTheName)
{
    // A registered format written in another run carries that run's id.
    const Bytes layout = Layout(1, Record(0xC123, 1, 11, "HTML Format", "h"));
    MCContentDataBase clip;
    ASSERT_TRUE(Decode(clip, Deflate(layout), true));
    ASSERT_EQ(clip.formats.size(), 1u);
    EXPECT_EQ(clip.formats[0]->id, GetFormatIdFromName("HTML Format"));
    // The uncompressed form is read as well.
    MCContentDataBase plain;
    ASSERT_TRUE(Decode(plain, layout, false));
    EXPECT_EQ(plain.formats.size(), 1u);
}

TEST(ClipBlob, EmptyClipIsVersionAndZeroCount)
{
    MCContentDataBase clip;
    const Bytes blob = Serialize(clip);
    EXPECT_EQ(Inflate(blob), Layout(0, ""));
    MCContentDataBase back;
    back.AddTextFormat("old contents go");
    EXPECT_TRUE(Decode(back, blob, true));
    EXPECT_TRUE(back.IsEmpty());
}

TEST(ClipBlob, BudgetBoundsTheCompressedSize)
{
    MCContentDataBase clip;
    clip.AddTextFormat("abc");
    const size_t size = Serialize(clip).size();
    struct Case { int32_t budget; bool ok; };
    for (const Case c : {Case{0, false}, Case{-5, false}, Case{1, false}, Case{int32_t(size) - 1, false},
                         Case{int32_t(size), true}}) {
        SCOPED_TRACE(c.budget);
        testsupport::LogCapture log;
        auto blob = SerializeCompressedClip(clip, c.budget);
        EXPECT_EQ(blob != nullptr, c.ok);
        if (c.ok) {
            EXPECT_EQ(blob->GetBytesLength(), size);
        } else {
            EXPECT_NE(log.All().find("The clip is too large to save to the database."), std::string::npos) << log.All();
        }
    }
}

TEST(ClipBlob, UnwritableClipsAreRefused)
{
    testsupport::LogCapture log;
    MCContentDataBase tooMany;
    const auto one = Format("CF_TEXT", "a", 1);
    tooMany.formats.assign(kMaxClipFormats + 1, one);
    EXPECT_EQ(SerializeCompressedClip(tooMany, 1000000000), nullptr);
    EXPECT_NE(log.All().find("Could not serialize the clip for saving to the database."), std::string::npos);

    // The most formats a clip may have still work, and read back.
    tooMany.formats.resize(kMaxClipFormats);
    const Bytes blob = Serialize(tooMany);
    MCContentDataBase back;
    ASSERT_TRUE(Decode(back, blob, true));
    EXPECT_EQ(back.formats.size(), kMaxClipFormats);

    // So does the longest format name, but not one byte more.
    MCContentDataBase longName;
    longName.AddFormat(Format(std::string(kMaxFormatNameBytes, 'x'), "a"));
    EXPECT_NE(SerializeCompressedClip(longName, 1000000000), nullptr);
    longName.formats[0]->name += "x";
    EXPECT_EQ(SerializeCompressedClip(longName, 1000000000), nullptr);
}

long MaxRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(ClipBlob, CraftedBlobsGiveAnEmptyClip)
{
    const Bytes good = Record(13, 2, 14, "CF_UNICODETEXT", Bytes("a\0", 2));
    const Bytes goodLayout = Layout(1, good);
    Bytes badChecksum = Deflate(goodLayout);
    badChecksum.back() ^= 0x01;
    Bytes bigZeros(8 << 20, '\0');

    struct Case { const char* what; Bytes blob; bool compressed; };
    const std::vector<Case> cases = {
        {"count larger than the records", Deflate(Layout(65535, good)), true},
        {"data length far beyond the bytes", Deflate(Layout(1, Record(13, 0xFFFFFFF0u, 1, "x", "abc"))), true},
        {"name length far beyond the bytes", Deflate(Layout(1, Record(13, 0, 0xFFFFFFF0u, "abc", ""))), true},
        {"uncompressed data length beyond the bytes", Layout(1, Record(13, 0xFFFFFFF0u, 1, "x", "abc")), false},
        {"record cut short", Layout(1, good.substr(0, 7)), false},
        {"header cut short", Bytes("\1", 1), false},
        {"nothing at all", Bytes(), true},
        {"stream cut short", Deflate(goodLayout).substr(0, 10), true},
        {"checksum damaged", badChecksum, true},
        {"bytes after the records", Deflate(goodLayout + "junk"), true},
        {"bytes after the zlib stream", Deflate(goodLayout) + "junk", true},
        {"not zlib at all", goodLayout, true},
        {"raw deflate instead of zlib", Deflate(goodLayout).substr(2), true},
        {"name not UTF-8", Deflate(Layout(1, Record(1, 0, 2, "\xC3\x28", ""))), true},
        {"more data than the cap", Deflate(Layout(1, Record(13, uint32_t(bigZeros.size()), 1, "z", bigZeros))), true},
    };
    const long rssBefore = MaxRssKiB();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MCContentDataBase clip;
        clip.AddTextFormat("stale");
        EXPECT_FALSE(Decode(clip, c.blob, c.compressed, 4 << 20));
        EXPECT_TRUE(clip.IsEmpty());
    }
    // Lying lengths must not turn into allocations: nothing above grew the
    // process by more than a few MiB, though the lengths claim gigabytes.
    EXPECT_LT(MaxRssKiB() - rssBefore, 64 * 1024);

    // Below the cap, the same zeros decode.
    MCContentDataBase clip;
    EXPECT_TRUE(Decode(clip, cases.back().blob, true, 16 << 20));
    ASSERT_EQ(clip.formats.size(), 1u);
    EXPECT_EQ(clip.formats[0]->GetSize(), bigZeros.size());
}

// Blobs crafted to cost time and memory through their format names: every
// one under 1 MB decodes or is refused quickly, and none makes the format
// registry (which keeps names for the life of the process) grow by more
// than a clip can bring.
TEST(ClipBlob, HostileFormatNamesAreBoundedInTimeMemoryAndRegistry)
{
    auto distinctNames = [](uint32_t count, const std::string& prefix) {
        Bytes records;
        for (uint32_t i = 0; i < count; ++i) {
            char name[32];
            const int n = std::snprintf(name, sizeof name, "%s%05u", prefix.c_str(), i);
            records += Record(0xC000 + i, 0, uint32_t(n), Bytes(name, size_t(n)), "");
        }
        return Deflate(Layout(uint16_t(count), records));
    };
    const Bytes hugeName(16 << 20, 'n');
    const Bytes longestName(kMaxFormatNameBytes, 'l');
    auto knownName = [](uint16_t count, const Bytes& name) {
        Bytes records;
        for (uint16_t i = 0; i < count; ++i)
            records += Record(1, 0, uint32_t(name.size()), name, "");
        return Deflate(Layout(count, records));
    };

    struct Case
    {
        const char* what;
        Bytes blob;
        bool decodes;
        size_t formats;
    };
    const std::vector<Case> cases = {
        {"65,535 distinct names new to this run", distinctNames(65535, "hostile-a-"), false, 0},
        {"one name of 16 MiB", Deflate(Layout(1, Record(1, 0, uint32_t(hugeName.size()), hugeName, ""))), false, 0},
        {"a name one byte too long",
         Deflate(Layout(1, Record(1, 0, uint32_t(longestName.size() + 1), longestName + "l", ""))), false, 0},
        {"257 names new to this run", distinctNames(257, "hostile-b-"), false, 0},
        {"the longest name", Deflate(Layout(1, Record(1, 0, uint32_t(longestName.size()), longestName, ""))), true, 1},
        {"256 names new to this run", distinctNames(256, "allowed-"), true, 256},
        {"65,535 formats of one known name", knownName(65535, "CF_TEXT"), false, 0},
        {"the most formats, of one known name", knownName(uint16_t(kMaxClipFormats), "CF_TEXT"), true,
         kMaxClipFormats},
        {"more names than a clip has room for", knownName(1024, Bytes(300, 'k') + "allowed-00001"), false, 0},
    };
    const size_t before = platform::clipboard::RegisteredFormatCount();
    const long rssBefore = MaxRssKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.blob.size(), size_t(1) << 20);
        MCContentDataBase clip;
        EXPECT_EQ(Decode(clip, c.blob, true), c.decodes);
        EXPECT_EQ(clip.formats.size(), c.formats);
    }
    EXPECT_LT(MaxRssKiB() - rssBefore, 64 * 1024);
    // Only the 257 accepted names (the longest one and the 256) registered.
    EXPECT_EQ(platform::clipboard::RegisteredFormatCount() - before, 257u);

    // Names compare without regard to ASCII case, as the registry does.
    EXPECT_EQ(GetFormatIdFromName("ALLOWED-00007"), GetFormatIdFromName("allowed-00007"));
}

// Bounded fuzzing: random clips, then damaged copies of their blobs and of
// their layouts. Every decode must stay inside its inputs and its cap and end
// either in full agreement with a valid layout or with an empty clip.
TEST(ClipBlob, RandomlyDamagedBlobsNeverMisbehave)
{
    std::mt19937 rng(20240607);
    auto rnd = [&](uint32_t n) { return uint32_t(rng() % n); };
    const char* names[] = {"CF_UNICODETEXT", "HTML Format", "PNG", "CF_DIB", "text/x-fuzz", ""};
    const size_t cap = 1 << 20;
    int decoded = 0, refused = 0;
    // Longer campaigns (say under AddressSanitizer) set the number of rounds.
    const char* rounds = std::getenv("KESTRIVON_BLOB_FUZZ_ROUNDS");
    const int total = rounds ? std::max(1, std::atoi(rounds)) : 3000;

    for (int round = 0; round < total; ++round) {
        MCContentDataBase clip;
        for (uint32_t i = rnd(4); i > 0; --i) {
            Bytes data(rnd(2) ? rnd(64) : rnd(5000), '\0');
            for (auto& ch : data)
                ch = char(rnd(4) ? rnd(4) : rnd(256));
            clip.AddFormat(Format(names[rnd(6)], data));
        }
        const Bytes blob = Serialize(clip);
        const Bytes layout = Inflate(blob);

        for (int m = 0; m < 6; ++m) {
            Bytes damaged = (m % 2) ? layout : blob;
            switch (rnd(4)) {
            case 0:
                for (uint32_t k = 1 + rnd(4); k > 0 && !damaged.empty(); --k)
                    damaged[rnd(uint32_t(damaged.size()))] ^= char(1 << rnd(8));
                break;
            case 1:
                damaged.resize(rnd(uint32_t(damaged.size()) + 1));
                break;
            case 2:
                damaged.insert(rnd(uint32_t(damaged.size()) + 1), Bytes(1 + rnd(8), char(rnd(256))));
                break;
            default:
                // Overwrite a 32-bit field of the layout with a hostile length.
                if (damaged.size() >= 8) {
                    const uint32_t at = rnd(uint32_t(damaged.size()) - 3);
                    const uint32_t v = rnd(2) ? 0xFFFFFFFFu - rnd(16) : rnd(1 << 24);
                    std::memcpy(&damaged[at], &v, 4);
                }
            }
            // Layout mutations are also fed through a valid zlib stream, so
            // the parser itself gets hostile input, not just zlib.
            const bool compressed = !(m % 2) || rnd(2);
            if ((m % 2) && compressed)
                damaged = Deflate(damaged);

            MCContentDataBase back;
            if (Decode(back, damaged, compressed, cap)) {
                ++decoded;
                size_t total = 0;
                for (const auto& f : back.formats)
                    total += f->GetSize() + f->name.utf8_str().length() + 12;
                EXPECT_LE(total, cap);
            } else {
                ++refused;
                EXPECT_TRUE(back.IsEmpty());
            }
        }
        // And the undamaged blob always comes back whole.
        MCContentDataBase back;
        ASSERT_TRUE(Decode(back, blob, true));
        ASSERT_EQ(back.formats.size(), clip.formats.size());
    }
    EXPECT_GT(refused, total / 3);
    EXPECT_GT(decoded, total / 30);  // some damage (in data bytes) stays consistent
}

} // namespace

namespace {

struct WarningCapture : wxLog
{
    WarningCapture() { previous = wxLog::SetActiveTarget(this); }
    ~WarningCapture() override { wxLog::SetActiveTarget(previous); }
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override { all += msg.utf8_string() + "\n"; }
    wxLog* previous = nullptr;
    std::string all;
};

} // namespace

// A stored blob decodes to no more than the capture could have read under
// its size limits: a format over the per-format limit is refused from its
// length field, before its bytes are inflated, and the user is told.
TEST(ClipBlob, StoredBlobsInflateOnlyAsFarAsTheCaptureLimits)
{
    constexpr size_t kMiB = 1024 * 1024;
    LiveOptions options;
    SetLiveOptions(&options);
    options.optFilterOutBigClips = 100;
    EXPECT_EQ(StoredClipDecodeBound().perFormat, 100 * kMiB);
    EXPECT_EQ(StoredClipDecodeBound().total, 400 * kMiB);
    // A lower option never refuses clips taken under the default.
    options.optFilterOutBigClips = 1;
    EXPECT_EQ(StoredClipDecodeBound().perFormat, 40 * kMiB);
    EXPECT_EQ(StoredClipDecodeBound().total, 160 * kMiB);

    // A format of `size` bytes whose blob carries the first `carried` of them.
    auto blobOf = [](size_t size, size_t carried) {
        const Bytes deflated =
            Deflate(Layout(1, Record(13, uint32_t(size), 14, "CF_UNICODETEXT", Bytes(carried, '\0'))));
        wxMemoryBuffer blob;
        blob.AppendData(deflated.data(), deflated.size());
        return blob;
    };
    WarningCapture log;
    MCContentDataBase clip;
    EXPECT_TRUE(DeserializeClip(clip, blobOf(2 * kMiB, 2 * kMiB), true));
    EXPECT_EQ(clip.formats.size(), 1u);
    EXPECT_TRUE(log.all.empty()) << log.all;

    // Refused from the length alone: the bytes it names need not be there
    // (read first, they would make the blob one cut short, not too large).
    EXPECT_FALSE(DeserializeClip(clip, blobOf(40 * kMiB + 2, kMiB), true));
    EXPECT_TRUE(clip.formats.empty());
    EXPECT_NE(log.all.find("larger than any the program captures"), std::string::npos) << log.all;
    SetLiveOptions(nullptr);

    // The clip's total bounds it as well, and says so apart from damage.
    const Bytes two = Deflate(Layout(2, Record(13, 400, 14, "CF_UNICODETEXT", Bytes(400, 'a')) +
                                            Record(13, 400, 14, "CF_UNICODETEXT", Bytes(400, 'b'))));
    bool tooLarge = false;
    EXPECT_FALSE(DeserializeClip(clip, two.data(), two.size(), true, 700, 500, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_FALSE(DeserializeClip(clip, two.data(), two.size(), true, 1000, 300, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_TRUE(DeserializeClip(clip, two.data(), two.size(), true, 1000, 400, &tooLarge));
    EXPECT_FALSE(DeserializeClip(clip, two.data(), two.size() - 3, true, 1000, 400, &tooLarge));
    EXPECT_FALSE(tooLarge) << "damage is not size";
}
