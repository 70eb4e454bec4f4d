// The history tab's settings, the Smart Capture window, the image retention
// range and the storage limit.

#include "core/history/HistoryTabRules.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<wxFileConfig> ConfigFromText(const char* text)
{
    wxStringInputStream in(text);
    return std::make_unique<wxFileConfig>(in);
}

TEST(HistoryTabOptions, DefaultsAndOverrides)
{
    HistoryTabOptions defaults;
    defaults.Load(*ConfigFromText(""), "/Tab/1");
    EXPECT_FALSE(defaults.inMemory);
    EXPECT_TRUE(defaults.rowLimitIsLess);
    EXPECT_EQ(defaults.rowLimit, 100);
    EXPECT_FALSE(defaults.newestAtTop);
    EXPECT_EQ(defaults.storedItemsLimit, 50000);
    EXPECT_EQ(defaults.duplicateChecks, 5);
    EXPECT_FALSE(defaults.playSound);
    EXPECT_EQ(defaults.soundFile, "sound1.wav");

    // The group's own values win over the global ones, for this tab only.
    auto config = ConfigFromText("[Options]\nInMemoryDB=0\nCountStoredItems=300\nNumberOfDuplicateCheck=0\n"
                                 "[Tab/2]\nInMemoryDB=1\nCountStoredItems=0\n");
    HistoryTabOptions tab1, tab2;
    tab1.Load(*config, "/Tab/1");
    tab2.Load(*config, "/Tab/2");
    EXPECT_FALSE(tab1.inMemory);
    EXPECT_EQ(tab1.storedItemsLimit, 300);
    EXPECT_TRUE(tab2.inMemory);
    EXPECT_EQ(tab2.storedItemsLimit, 0);
    EXPECT_EQ(tab1.duplicateChecks, 0);
}

TEST(HistoryTabOptions, RowLimitModes)
{
    struct Case
    {
        const char* mode;
        bool less;
        int64_t limit;
    } cases[] = {{"1", true, 40}, {"2", false, 900}, {"0", false, 900}};
    for (const Case& c : cases) {
        const wxString text = wxString::Format(
            "[Options]\ncountClipsToShowMode=%s\ncountLastClipsToShowLess=40\ncountLastClipsToShowMore=900\n", c.mode);
        wxStringInputStream in(text);
        wxFileConfig config(in);
        HistoryTabOptions options;
        options.Load(config, "/Tab/1");
        EXPECT_EQ(options.rowLimitIsLess, c.less) << c.mode;
        EXPECT_EQ(options.rowLimit, c.limit) << c.mode;
    }
}

TEST(HistoryTabRules, ImageRetentionRange)
{
    struct Case
    {
        long value;
        int days;
    } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {30, 30}, {360, 360}, {361, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ImageRetentionDaysFromValue(c.value), c.days) << c.value;

    auto config = ConfigFromText("[Tab/1]\nImageRetentionDays=360\n[Tab/2]\nImageRetentionDays=361\n");
    EXPECT_EQ(GetImageRetentionDays(*config, "/Tab/1"), 360);
    EXPECT_EQ(GetImageRetentionDays(*config, "/Tab/2"), 0);
    EXPECT_EQ(GetImageRetentionDays(*config, "/Tab/3"), 0);
}

TEST(HistoryTabRules, StorageLimit)
{
    EXPECT_EQ(ClipsOverStorageLimit(50010, 50000), 10);
    EXPECT_EQ(ClipsOverStorageLimit(50000, 50000), 0);
    EXPECT_EQ(ClipsOverStorageLimit(10, 0), 0);   // 0: no limit while running
    EXPECT_EQ(ClipsOverStorageLimit(10, -3), 0);
}

TEST(SmartCaptureGate, ArmedWindowIsUnder1001Milliseconds)
{
    struct Case
    {
        uint32_t armedAt;
        uint32_t capturedAt;
        bool counts;
    } cases[] = {
        {5000, 5000, true},
        {5000, 6000, true},
        {5000, 6001, false},
        {0xFFFFFF00u, 0x000002E7u, true},  // 999 ms across the wrap
        {0xFFFFFF00u, 0x000002E9u, false}, // 1001 ms across the wrap
        {5000, 4999, false},               // a tick before arming is far in the past
    };
    for (const Case& c : cases) {
        SmartCaptureGate gate;
        gate.Arm(c.armedAt);
        EXPECT_TRUE(gate.IsArmed());
        EXPECT_EQ(gate.Take(c.capturedAt), c.counts) << c.armedAt << " " << c.capturedAt;
        // Any capture disarms: the next one does not count.
        EXPECT_FALSE(gate.IsArmed());
        EXPECT_FALSE(gate.Take(c.armedAt));
    }
}

} // namespace

// The Exit question names the clips each history keeps in memory only and
// why, and the changes another program's lock keeps out of it, then what
// quitting does to them: one clip or several, each reason, and two
// histories at once. Histories that hold none are not named.
TEST(HistoryTabRules, TheExitQuestionNamesEveryClipHeldInMemory)
{
    const struct
    {
        std::vector<HeldClips> held;
        const char* said;
    } cases[] = {
        {{}, ""},
        {{{0, HeldFor::ReadOnlyFolder, "History"}}, ""},
        {{{1, HeldFor::ReadOnlyFolder, "History"}},
         "1 copied clip of \"History\" is kept only in memory: the folder of its database is read-only.\n\n"
         "If you quit now, it is lost."},
        {{{3, HeldFor::OtherProgram, "History"}},
         "3 copied clips of \"History\" are kept only in memory: another program is using its database.\n\n"
         "If you quit now, they are lost."},
        {{{2, HeldFor::NewPassword, "History"}},
         "2 copied clips are kept only in memory until you unlock \"History\" with its new password.\n\n"
         "If you quit now, they are lost."},
        {{{1, HeldFor::Lock, "Work"}, {0, HeldFor::OtherProgram, "History"}, {1, HeldFor::ReadOnlyFolder, "History"}},
         "1 copied clip is kept only in memory until you unlock \"Work\".\n"
         "1 copied clip of \"History\" is kept only in memory: the folder of its database is read-only.\n\n"
         "If you quit now, they are lost."},
        // Changes the user made that wait for another program's lock.
        {{{0, HeldFor::OtherProgram, "History", 1}},
         "1 change you made to \"History\" is not in its database yet: another program is using it.\n\n"
         "If you quit now, it is lost."},
        {{{2, HeldFor::OtherProgram, "History", 3}},
         "2 copied clips of \"History\" are kept only in memory: another program is using its database.\n"
         "3 changes you made to \"History\" are not in its database yet: another program is using it.\n\n"
         "If you quit now, they are lost."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeldClipsQuestion(c.held), wxString(c.said));
}
