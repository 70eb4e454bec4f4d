// A copied clip travels the way a user relies on it: xclip owns the
// clipboard, the clip is captured, stored in a history file, found again by
// a search typed carelessly, loaded back and pasted, and the pasting program
// receives the very bytes that were copied.

#include "core/clips/ClipboardAccess.h"
#include "core/capture/ClipboardClipSource.h"
#include "core/history/DuplicateList.h"
#include "core/clips/FormatFilter.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "core/history/SearchPatterns.h"
#include "db/UnicodeFunctions.h"
#include "platform/Clipboard.h"
#include "platform/WindowInfo.h"

#include "support/CaptureFixture.h"
#include "support/EventWait.h"
#include "support/PngData.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

// Last: Xlib's macros clash with names in the headers above.
#include "platform/X11.h"

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::PumpUntil;
using testsupport::XclipRead;
using testsupport::TempDir;
namespace cb = platform::clipboard;

namespace {

using Bytes = std::vector<uint8_t>;

std::string FileStart(const std::string& path, size_t n)
{
    std::string head(n, '\0');
    std::ifstream(path, std::ios::binary).read(head.data(), std::streamsize(n));
    return head;
}

// A picture whose bytes differ from pixel to pixel, so that any change on the
// way shows.
std::string GradientPng(uint32_t w, uint32_t h)
{
    Bytes pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + i / 13);
    const Bytes png = testsupport::EncodePng(w, h, pixels);
    return std::string(png.begin(), png.end());
}

MCContentData TextClip(const wxString& text)
{
    MCContentData clip;
    clip.AddTextFormat(text);
    clip.DetermineType();
    clip.MakeDescription();
    clip.appname = "editor";
    return clip;
}

class CaptureRoundTripTest : public testsupport::CaptureFixture
{
protected:
    // The program registers the SQL functions once at start-up, before any
    // history connection opens.
    static void SetUpTestSuite() { ASSERT_EQ(RegisterUnicodeSqlExtension(), 0); }

    void SetUp() override
    {
        CaptureFixture::SetUp();
        m_path = m_dir.File("history.db");
    }

    // As pasting a history clip does: prepared, then written without markers.
    static bool Paste(MCContentData& clip)
    {
        clip.PrepareForPaste();
        MyClipboardBase clipboard(nullptr, true);
        return clip.WriteToClipboard(clipboard, false);
    }

    // The history tab's search: the text's LIKE patterns against description
    // and title of unstarred clips, run by the provider's worker.
    static std::vector<int> Search(MyDataProvider& provider, const wxString& text)
    {
        const wxArrayString patterns = BuildLikePatterns(text, kNoKeyboardLayout, false);
        auto filter = std::make_shared<FilterHelper>();
        filter->InitForView(FilterHelper::ViewUnstarred, wxString());
        wxString condition = "(description LIKE ? OR title LIKE ?";
        for (size_t i = 1; i < patterns.size(); ++i)
            condition += " OR description LIKE ? ESCAPE '!' OR title LIKE ? ESCAPE '!'";
        filter->AddCondition(condition + ")", true);
        for (const wxString& pattern : patterns) {
            filter->AddTextParam(pattern);
            filter->AddTextParam(pattern);
        }
        std::vector<int> ids;
        if (!provider.StartSearch(filter, 0)) {
            ADD_FAILURE() << "the search worker took no request";
            return ids;
        }
        std::optional<HistorySearchResult> result;
        if (!PumpUntil([&] { return (result = provider.TakeSearchResult()).has_value(); }, 5s)) {
            ADD_FAILURE() << "no search result";
            return ids;
        }
        EXPECT_FALSE(result->stale);
        EXPECT_TRUE(result->error.empty()) << result->error.utf8_string();
        for (const ClipListRow& row : result->rows)
            ids.push_back(row.id);
        return ids;
    }

    std::string m_path;
};

} // namespace

TEST_F(CaptureRoundTripTest, CopiedClipIsFoundInTheHistoryFileAndPastedByteExact)
{
    struct Case
    {
        const char* target;
        std::string data;
        int type;
        wxString key;     // empty: the file is not encrypted
        wxString search;  // a different case and different accents than stored
    };
    const Case cases[] = {
        {"UTF8_STRING", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e f\xC3\xBCr \xC3\x84rger\t\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80",
         ClipTypeText, "", "BRU"},
        {"image/png", GradientPng(40, 30), ClipTypeImage, wxString::FromUTF8("k\xC3\xA9y of the test"), wxString::FromUTF8("\xC3\x8DMA")},
        {"text/html", "<p>Caf\xC3\xA9 <b>Z\xC3\xBCrich</b></p>", ClipTypeHtml, "other key",
         wxString::FromUTF8("cR\xC3\x89")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        const std::string path = dir.File("history.db");
        int32_t id = 0;
        wxString description;
        {
            auto owner = Xclip(c.target, c.data);
            const auto clip = Capture();
            ASSERT_FALSE(clip->IsEmpty());
            ASSERT_EQ(clip->type, c.type);
            description = clip->description;

            MyDataProvider provider;
            ASSERT_TRUE(provider.Open(wxString::FromUTF8(path), c.key));
            DuplicateList duplicates(5, &provider);
            // An earlier clip the search must pass over.
            const int32_t decoy = provider.AddNewLogEntry(TextClip("nothing to see here"), &duplicates, true);
            ASSERT_GT(decoy, 0);
            id = provider.AddNewLogEntry(*clip, &duplicates, true);
            ASSERT_GT(id, decoy);
        }
        // xclip has ended: from here on only the history file holds the clip.
        ASSERT_TRUE(PumpUntil([] { return cb::OwnerWindow() == 0; }, 5s));

        const bool plainFile = FileStart(path, 16) == std::string("SQLite format 3\0", 16);
        EXPECT_EQ(plainFile, c.key.empty());
        if (!c.key.empty()) {
            MyDataProvider wrong;
            EXPECT_FALSE(wrong.Open(wxString::FromUTF8(path), "not the key"));
        }

        MyDataProvider provider;
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(path), c.key));
        ASSERT_TRUE(provider.HasSearchWorker());
        EXPECT_EQ(Search(provider, c.search), std::vector<int>{id});

        const auto loaded = provider.GetMCContentDataFromDB(id, true);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->type, c.type);
        EXPECT_EQ(loaded->description, description);
        EXPECT_EQ(loaded->appname, "xclip");
        ASSERT_TRUE(Paste(*loaded));
        EXPECT_TRUE(cb::OwnedByThisProgram());
        EXPECT_EQ(XclipRead(c.target), c.data);
    }
}

// A GTK program's copy is owned by GTK's hidden clipboard window; the history
// names the window the user copied from, whether or not it is still in front.
// xclip shows no window, so its clips keep an empty window title.
// The program and window a clip came from are found on the clipboard's own
// connection while the owner answers: the GUI thread asks the server
// nothing for the whole read (it asked 79 to 232 times, walking the owner's
// windows and the desktop's, and each round trip could wait for a busy
// server).
TEST_F(CaptureRoundTripTest, StoredClipNamesTheWindowItWasCopiedFrom)
{
    struct Case
    {
        const char* name;
        bool gtk;
        bool otherWindowInFront;
        const char* appname;
        const char* apptitle;
    } const cases[] = {
        {"GTK program in front", true, false, "text_peer", "My Owner Window"},
        {"GTK program behind another window", true, true, "text_peer", "My Owner Window"},
        {"xclip", false, false, "xclip", ""},
    };
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(m_path), ""));
    DuplicateList duplicates(5, &provider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("copied: ") + c.name;
        auto owner = c.gtk ? testsupport::StartClipboardOwner({TEXT_PEER, "My Owner Window", text})
                           : Xclip("UTF8_STRING", text);
        std::unique_ptr<Child> other;
        if (c.otherWindowInFront) {
            other = std::make_unique<Child>(std::vector<std::string>{TEXT_PEER, "Someone Else"});
            ASSERT_TRUE(other->WaitForStderr("READY", 10s));
            ASSERT_TRUE(PumpUntil([&] { return platform::ProcessOfWindow(platform::ForegroundWindow()) == other->Pid(); }, 10s));
        }
        MCContentData clip;
        capture::ClipboardClipSource source;
        Display* gui = platform::x11::MainDisplay();
        const unsigned long first = XNextRequest(gui);
        ASSERT_TRUE(source.Read(&m_filter, clip));
        EXPECT_EQ(XNextRequest(gui) - first, 0u) << "requests the GUI thread sent while the clip was read";
        const int32_t id = provider.AddNewLogEntry(clip, &duplicates, true);
        ASSERT_GT(id, 0);
        const auto stored = provider.GetMCContentDataFromDB(id, true);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->appname.utf8_string(), c.appname);
        EXPECT_EQ(stored->apptitle.utf8_string(), c.apptitle);
    }
}

TEST_F(CaptureRoundTripTest, SameContentCopiedTwiceIsStoredOnce)
{
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(m_path), ""));
    auto duplicates = std::make_unique<DuplicateList>(5, &provider);
    // Each copy is a new xclip owning the clipboard, as a user copying again.
    const auto copyAndStore = [&](const std::string& text) {
        auto owner = Xclip("UTF8_STRING", text);
        const auto clip = Capture();
        EXPECT_FALSE(clip->IsEmpty()) << text;
        return provider.AddNewLogEntry(*clip, duplicates.get(), true);
    };
    const std::string first = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
    const std::string changed = first + "!";

    const int32_t id = copyAndStore(first);
    ASSERT_GT(id, 0);
    EXPECT_EQ(copyAndStore(first), -1);
    EXPECT_EQ(provider.GetClipCounts().clips, 1);
    const int32_t second = copyAndStore(changed);
    EXPECT_GT(second, id);
    EXPECT_EQ(provider.GetClipCounts().clips, 2);

    // After a restart the list comes from the file and still knows the clip.
    duplicates.reset();
    provider.Close();
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(m_path), ""));
    duplicates = std::make_unique<DuplicateList>(5, &provider);
    EXPECT_EQ(copyAndStore(changed), -1);
    EXPECT_EQ(provider.GetClipCounts().clips, 2);
    const auto newest = provider.GetMCContentDataFromDB(second, true);
    ASSERT_TRUE(newest);
    EXPECT_EQ(GetClipText(*newest), wxString::FromUTF8(changed));
}

// A one-line text of many megabytes (the text limit turned off) is captured
// from another program, stored and pasted back with the very bytes copied:
// its CF_UNICODETEXT is the UTF-16LE of the text, also after the history
// file gave it back.
TEST_F(CaptureRoundTripTest, ALargeOneLineTextIsStoredAndPastedByteExact)
{
    LiveOptions options;
    options.FilterOutBigTextClips = 0;
    SetLiveOptions(&options);
    const std::string piece = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE6\x9D\xB1 \xF0\x9F\x98\x80 ";
    const std::u16string piece16 = u"Cr\u00E8me br\u00FBl\u00E9e \u6771 \U0001F600 ";
    std::string text;
    std::u16string text16;
    while (text.size() < 6 * 1024 * 1024) {
        text += piece;
        text16 += piece16;
    }
    Bytes expected;
    for (char16_t c : text16) {
        expected.push_back(uint8_t(c & 0xFF));
        expected.push_back(uint8_t(c >> 8));
    }
    expected.insert(expected.end(), {0, 0});
    const auto unicodeText = [](const MCContentData& clip) {
        for (const MCFormatDataPtr& f : clip.formats)
            if (f->id == CF_UNICODETEXT)
                return Bytes(f->GetBytes(), f->GetBytes() + f->GetSize());
        return Bytes();
    };

    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(m_path), ""));
    DuplicateList duplicates(5, &provider);
    int32_t id = 0;
    {
        auto owner = Xclip("UTF8_STRING", text);
        const auto clip = Capture();
        ASSERT_EQ(clip->type, ClipTypeText);
        EXPECT_TRUE(unicodeText(*clip) == expected) << "captured " << unicodeText(*clip).size() << " bytes";
        id = provider.AddNewLogEntry(*clip, &duplicates, true);
        ASSERT_GT(id, 0);
    }
    ASSERT_TRUE(PumpUntil([] { return cb::OwnerWindow() == 0; }, 5s));
    const auto loaded = provider.GetMCContentDataFromDB(id, true);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(unicodeText(*loaded) == expected) << "stored " << unicodeText(*loaded).size() << " bytes";
    ASSERT_TRUE(Paste(*loaded));
    EXPECT_TRUE(XclipRead("UTF8_STRING") == text);
}
