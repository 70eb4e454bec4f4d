// Excluded programs against real X clients, read through the capture
// service's clip source with the tab's filter handed in (no process-wide
// filter is set).

#include "core/capture/ClipboardClipSource.h"

#include "support/CaptureFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::CaptureFixture;

namespace {

class ClipCapturePrograms : public CaptureFixture
{
protected:
    void SetUp() override
    {
        CaptureFixture::SetUp();
        g_currentFormatFilter = nullptr;
    }
    // The test peer under another file name (a copy, or a link to it),
    // owning the clipboard with a text.
    std::unique_ptr<testsupport::Child> PeerNamed(const std::string& name, std::string_view text, bool link)
    {
        const std::string program = m_dir.File(name);
        std::filesystem::remove(program);
        if (link)
            std::filesystem::create_symlink(CLIP_PEER, program);
        else
            std::filesystem::copy_file(CLIP_PEER, program);
        const std::string file = m_dir.File("text");
        testsupport::WriteFile(file, text);
        return testsupport::StartClipboardOwner({program, "serve", "UTF8_STRING=" + file});
    }
    bool Read(MCContentData& clip)
    {
        capture::ClipboardClipSource source;
        return source.Read(&m_filter, clip);
    }
};

} // namespace

TEST_F(ClipCapturePrograms, ADottedProgramFileNameIsExcludedByItsEntry)
{
    struct Case
    {
        const char* entries;
        bool excluded;
    } cases[] = {
        {"/usr/lib/libreoffice/program/soffice.bin", true},
        {"soffice.bin", true},
        {"/usr/bin/gimp*SOFFICE.BIN", true},
        {"soffice", false},
        {"/usr/lib/libreoffice/program/soffice", false},
        {"", false},
    };
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "started through a link" : "a program file of that name");
        auto owner = PeerNamed("soffice.bin", "from the office program", link);
        for (const Case& c : cases) {
            m_filter.Configure(c.entries, "");
            MCContentData clip;
            EXPECT_EQ(Read(clip), !c.excluded) << c.entries;
            if (!c.excluded) {
                EXPECT_EQ(clip.description, "from the office program");
            }
        }
    }
}
