// Snippet items on the real X11 clipboard, read back through xclip. Runs in
// the headless session.

#include "core/snippets/SnippetItems.h"
#include "core/snippets/SnippetMacros.h"
#include "core/snippets/SNDataProvider.h"
#include "core/clips/ClipData.h"
#include "core/rtf/RtfReader.h"
#include "platform/Clipboard.h"

#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <chrono>
#include <future>
#include <iterator>
#include <string>

using namespace std::chrono_literals;

namespace {

// Runs a command on a second thread while this one keeps dispatching events. This process owns the
// clipboard, and under X11 the owner answers each request for its content, so a plain blocking
// wait here would leave xclip without a reply.
testsupport::ProcessResult RunPumping(const std::vector<std::string>& argv)
{
    auto result = std::async(std::launch::async, [argv] { return testsupport::Run(argv, {}, 20s); });
    // The pump's 25 s outlast the 20 s given to Run, so the result is normally ready before get(),
    // which blocks without dispatching events.
    testsupport::PumpUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }, 25s);
    return result.get();
}

// A failed read is recorded without ending the test: the caller goes on with whatever xclip
// printed.
std::string XclipRead(const std::string& target)
{
    auto r = RunPumping({"xclip", "-o", "-selection", "clipboard", "-t", target});
    EXPECT_TRUE(r.finished && r.exitCode == 0) << target << ": " << r.err;
    return r.out;
}

// True only when all four markers are listed. xclip prints one target per line, so the added
// newline keeps a marker from matching the start of a longer name.
bool HasMarkers(const std::string& targets)
{
    using namespace platform::clipboard;
    for (std::string_view marker : {kViewerIgnore, kExcludeFromMonitor, kCanIncludeInHistory, kCanUploadToCloud})
        if (targets.find(std::string(marker) + "\n") == std::string::npos)
            return false;
    return true;
}

class SnippetItemClipboard : public ::testing::Test
{
protected:
    // Runs after failed assertions too, so one test's content is not left for the next to read.
    void TearDown() override { platform::clipboard::ReleaseOwnership(); }

    MacroEnvironment env = MacroEnvironment::Process();
};

TEST_F(SnippetItemClipboard, ACopiedTextItemReadsBackAsTextWithoutMarkers)
{
    SNDataPtr item = CreateSnippetData(SNT_TEXT);
    // Equal bounds make RANDOM predictable: 7,7 can only give 7. The literal is split after \x9F
    // because the "e" would otherwise be read as another hex digit.
    item->data = wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e {{RANDOM 7,7}}\nsecond line");
    ASSERT_TRUE(item->CopyToCB(env));
    EXPECT_EQ(XclipRead("UTF8_STRING"), "Gr\xC3\xBC\xC3\x9F" "e 7\nsecond line");
    EXPECT_FALSE(HasMarkers(XclipRead("TARGETS")));
}

TEST_F(SnippetItemClipboard, ACopiedRtfItemReadsBackAsRtfAndAsText)
{
    SNDataPtr item = CreateSnippetData(SNT_RTF);
    item->data = "{\\rtf1\\ansi {\\b Gr\\u252?\\u223?e \\{\\{RANDOM 7,7\\}\\}}\\par\\qc second line}";
    ASSERT_TRUE(item->CopyToCB(env));
    EXPECT_EQ(XclipRead("UTF8_STRING"), "Gr\xC3\xBC\xC3\x9F" "e 7\nsecond line");
    const std::string rtfBytes = XclipRead("text/rtf");
    const rtf::ReadResult got = rtf::Read(rtfBytes);
    EXPECT_EQ(got.error, rtf::ReadError::None) << rtfBytes;
    ASSERT_EQ(got.doc.paragraphs.size(), 2u) << rtfBytes;
    // A single run shows that the expanded 7 kept the bold of the text around it.
    ASSERT_EQ(got.doc.paragraphs[0].runs.size(), 1u) << rtfBytes;
    EXPECT_TRUE(got.doc.paragraphs[0].runs[0].format.bold);
    EXPECT_EQ(got.doc.paragraphs[1].align, rtf::Align::Center);
    EXPECT_EQ(got.doc.PlainText().utf8_string(), "Gr\xC3\xBC\xC3\x9F" "e 7\nsecond line");
    EXPECT_FALSE(HasMarkers(XclipRead("TARGETS")));
}

TEST_F(SnippetItemClipboard, APastedItemCarriesTheMarkersAndPastesAfterClosing)
{
    struct Case
    {
        const char* what;
        SNDataPtr item;
    };
    SNDataPtr text = CreateSnippetData(SNT_TEXT);
    text->data = "pasted {{REMARK gone}}text";
    auto clip = std::dynamic_pointer_cast<SNDataClip>(CreateSnippetData(SNT_CLIP));
    // Unlike the text and RTF items, a clip keeps its macro text literally, as the expected
    // strings below show.
    clip->clip->AddTextFormat("pasted {{REMARK kept}}clip");
    SNDataPtr rich = CreateSnippetData(SNT_RTF);
    rich->data = "{\\rtf1 pasted \\{\\{REMARK gone\\}\\}{\\i rich}}";
    const Case cases[] = {{"text", text}, {"clip", clip}, {"rtf", rich}};
    const std::string expected[] = {"pasted text", "pasted {{REMARK kept}}clip", "pasted rich"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        bool clipboardFreeAtPaste = false;
        // Open() succeeds in the callback only if Paste has already closed the clipboard.
        ASSERT_TRUE(cases[i].item->Paste(env, [&] {
            // The target reads the clipboard when the keystroke arrives.
            clipboardFreeAtPaste = platform::clipboard::Open();
            if (clipboardFreeAtPaste)
                platform::clipboard::Close();
        }));
        EXPECT_TRUE(clipboardFreeAtPaste);
        EXPECT_EQ(XclipRead("UTF8_STRING"), expected[i]);
        const std::string targets = XclipRead("TARGETS");
        EXPECT_TRUE(HasMarkers(targets));
        // Compares the item pointers: text/rtf must be offered for the RTF case and for neither of
        // the others.
        EXPECT_EQ(targets.find("text/rtf\n") != std::string::npos, cases[i].item == rich);
    }

    // A copied clip item carries no markers, and folders have no content.
    ASSERT_TRUE(clip->CopyToCB(env));
    EXPECT_FALSE(HasMarkers(XclipRead("TARGETS")));
    // Silences wx logging until the end of the test, since the folder's copy is expected to fail.
    wxLogNull quiet;
    EXPECT_FALSE(CreateSnippetData(SNT_FOLDER)->CopyToCB(env));
}

} // namespace
