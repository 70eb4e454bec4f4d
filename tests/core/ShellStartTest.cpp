// Start-up without windows: the command line, the start statistics in local
// time, the web links and the restart's argument vector.

#include "core/shell/CommandLine.h"
#include "core/shell/MainFrameStart.h"
#include "core/shell/ZoomGesture.h"
#include "core/shell/RestartCommand.h"
#include "core/program/StartStatistics.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/cmdline.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Exercises the start-up steps one by one: reading the switches, counting runs and days, building
// links from those counts, composing and launching the restart command, and choosing the window's
// first state. Most tests feed rows of input into fresh settings, so no row sees what another
// stored. Times are passed in as arguments instead of being read from the clock. Local times
// depend on TZ, so a TimeZone object has to exist before Local is called, while Utc gives the same
// value in any zone.
struct Parsed
{
    int result;
    StartFlags flags;
    wxString usage;
};

Parsed Parse(std::vector<wxString> args, const wxString& program = "/opt/kestrivon/kestrivon")
{
    // The parser skips the first argument as the program name, so it has to be there even when no
    // switches are given.
    args.insert(args.begin(), program);
    // Owns the bytes that argv points to, so it must outlive the parser's construction. The
    // pointers are collected in a second loop, once all buffers are in place.
    std::vector<wxCharBuffer> buffers;
    std::vector<char*> argv;
    for (const wxString& a : args)
        buffers.push_back(a.utf8_str());
    for (wxCharBuffer& b : buffers)
        argv.push_back(b.data());
    wxCmdLineParser parser(int(argv.size()), argv.data());
    DescribeCommandLine(parser);
    Parsed p;
    // False keeps the usage text from being shown on an error or on help. The result is 0 for
    // success, -1 for help and otherwise the number of errors.
    p.result = parser.Parse(false);
    // The program path goes in too, because the file name alone can select portable mode.
    p.flags = ReadStartFlags(parser, program);
    p.usage = parser.GetUsageString();
    return p;
}

// Sets TZ for one test and puts the old value back.
class TimeZone
{
public:
    explicit TimeZone(const char* tz)
    {
        // The value is copied, as the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so the zone
    // does not leak into later tests.
    ~TimeZone()
    {
        if (m_old.empty())
            unsetenv("TZ");
        else
            setenv("TZ", m_old.c_str(), 1);
        tzset();
    }

private:
    std::string m_old;
};

// A local wall-clock time in the current TZ (not a DST gap).
std::time_t Local(int y, int mo, int d, int h, int mi)
{
    std::tm tm{};
    // The tm structure counts years from 1900 and months from 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // -1 lets mktime work out whether summer time applies. In Berlin, 10:00 on 2026-03-28 becomes
    // 09:00 UTC, but 10:00 on 2026-03-30 becomes 08:00 UTC.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::time_t Utc(int y, int mo, int d, int h, int mi)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // Unlike mktime, timegm ignores TZ, so expected values stay independent of the zone being
    // tested.
    return timegm(&tm);
}

std::unique_ptr<wxConfigBase> EmptyConfig()
{
    return testsupport::SettingsFromText("");
}

} // namespace

TEST(CommandLine, TextsAndSwitches)
{
    const Parsed none = Parse({});
    EXPECT_EQ(none.result, 0);
    EXPECT_FALSE(none.flags.portable);
    EXPECT_FALSE(none.flags.restart);
    // The texts exactly as users know them.
    EXPECT_TRUE(none.usage.Contains("-h, --help")) << none.usage;
    EXPECT_TRUE(none.usage.Contains("Show this message"));
    EXPECT_TRUE(none.usage.Contains("-p, --portable"));
    EXPECT_TRUE(none.usage.Contains(
        "Portable mode: the data (tovel.db, kestrivon.cfg and so on) stay in the program's folder"));
    EXPECT_TRUE(none.usage.Contains("--restart"));
    EXPECT_TRUE(none.usage.Contains("Restart Kestrivon (used by the program itself)"));

    const struct
    {
        std::vector<wxString> args;
        int result; // 0 run, -1 help shown, >0 error
        bool portable;
        bool restart;
    } cases[] = {
        {{"-p"}, 0, true, false},
        {{"--portable"}, 0, true, false},
        {{"--restart"}, 0, false, true},
        {{"--restart", "--portable"}, 0, true, true},
        {{"-h"}, -1, false, false},
        {{"--help"}, -1, false, false},
        {{"--verbose"}, 1, false, false},
        {{"/p"}, 1, false, false}, // only "-" starts a switch
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        const wxString shown = wxJoin(wxArrayString(c.args.size(), c.args.data()), ' ');
        // Errors are folded to 1, since the parser returns how many there were and the table only
        // asks whether there were any.
        EXPECT_EQ(p.result > 0 ? 1 : p.result, c.result) << shown;
        // After help or an error the flags carry no meaning for the start, so only successful rows
        // compare them.
        if (c.result == 0) {
            EXPECT_EQ(p.flags.portable, c.portable) << shown;
            EXPECT_EQ(p.flags.restart, c.restart) << shown;
        }
    }
}

// Both "kestrivon-portable" and "Kestrivon-Portable" match, with or without a suffix such as
// .AppImage, but all capitals do not, so the comparison is not simply case-insensitive.
TEST(CommandLine, ProgramFileNameSelectsPortable)
{
    const struct
    {
        const char* path;
        bool portable;
    } cases[] = {
        {"/opt/kestrivon/kestrivon", false},
        {"/media/usb/kestrivon-portable", true},
        {"/media/usb/Kestrivon-Portable.AppImage", true},
        {"/media/usb/KESTRIVON-PORTABLE", false},
        {"/media/kestrivon-portable/kestrivon", false}, // only the file name counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramNameSelectsPortable(c.path), c.portable) << c.path;
        // Checks the same rule through the full command line, with no switch given.
        EXPECT_EQ(Parse({}, c.path).flags.portable, c.portable) << c.path;
    }
}

TEST(StartStatistics, CountsCalendarDaysAcrossDaylightSavingChanges)
{
    // Must come before the table, whose Local calls are evaluated in this zone.
    TimeZone berlin("Europe/Berlin"); // clocks go forward on 2026-03-29, back on 2026-10-25
    // The first day counts as 1, so a start two calendar days later gives 3. The 47 hours between
    // the midnights of 28 and 30 March hold only one full 24-hour day, so plain division would
    // give 2. With the clock set back by two days the result is -2 + 1 = -1.
    const struct
    {
        std::time_t first;
        std::time_t later;
        int64_t days;
    } cases[] = {
        {Local(2026, 3, 28, 10, 0), Local(2026, 3, 28, 23, 59), 1},
        {Local(2026, 3, 28, 10, 0), Local(2026, 3, 29, 0, 1), 2},
        // 47 hours from midnight to midnight, still two days later.
        {Local(2026, 3, 28, 10, 0), Local(2026, 3, 30, 0, 30), 3},
        {Local(2026, 3, 28, 23, 30), Local(2026, 3, 30, 8, 0), 3},
        {Local(2026, 10, 24, 12, 0), Local(2026, 10, 26, 0, 10), 3},
        {Local(2026, 10, 25, 23, 50), Local(2026, 10, 26, 0, 5), 2},
        {Local(2026, 1, 1, 9, 0), Local(2026, 12, 31, 23, 0), 365},
        {Local(2026, 3, 30, 9, 0), Local(2026, 3, 28, 9, 0), -1}, // clock set back: left as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.later);
        auto config = EmptyConfig();
        const StartStatistics firstStart = UpdateStartStatistics(*config, c.first);
        EXPECT_EQ(firstStart.runs, 1);
        EXPECT_EQ(firstStart.days, 1);
        // What is stored is the start of the first day, not the moment of the first start.
        EXPECT_EQ(config->ReadLongLong("/Stat/FirstRun", 0), LocalMidnight(c.first));

        // A second start on the same settings, so it builds on what the first one stored.
        const StartStatistics next = UpdateStartStatistics(*config, c.later);
        EXPECT_EQ(next.runs, 2);
        EXPECT_EQ(next.days, c.days);
        EXPECT_EQ(config->ReadLongLong("/Stat/Days", 0), c.days);
        EXPECT_EQ(config->ReadLongLong("/Stat/Runs", 0), 2);
        // The first day is never moved by a later start, not even by one that lies before it.
        EXPECT_EQ(config->ReadLongLong("/Stat/FirstRun", 0), LocalMidnight(c.first)) << "kept";
    }
}

TEST(StartStatistics, FirstRunIsLocalMidnightInSecondsSince1970)
{
    // In the New York row the clocks went back during 1 November. Its midnight was still in summer
    // time at UTC-4, hence 04:00 UTC, and 23 hours have passed although the wall clock shows
    // 22:00.
    const struct
    {
        const char* tz;
        std::time_t now;
        std::time_t midnight;
    } cases[] = {
        {"Europe/Berlin", Utc(2026, 3, 29, 22, 30), Utc(2026, 3, 29, 22, 0)}, // 00:30 CEST on 3-30
        {"Europe/Berlin", Utc(2026, 3, 29, 12, 0), Utc(2026, 3, 28, 23, 0)},  // the short day starts in CET
        {"America/New_York", Utc(2026, 11, 2, 3, 0), Utc(2026, 11, 1, 4, 0)}, // 22:00 EST on 11-1
        {"UTC", Utc(2026, 6, 1, 23, 59), Utc(2026, 6, 1, 0, 0)},
    };
    for (const auto& c : cases) {
        // Lives for one row, so each zone is undone before the next is set. The table can be built
        // earlier because Utc does not look at TZ.
        TimeZone tz(c.tz);
        auto config = EmptyConfig();
        UpdateStartStatistics(*config, c.now);
        EXPECT_EQ(config->ReadLongLong("/Stat/FirstRun", 0), int64_t(c.midnight)) << c.tz << " " << c.now;
    }
}

TEST(WebLinks, PathsQueryAndRegion)
{
    // Runs come first and days second, the reverse of their order in the query.
    const StartStatistics stats{7, 3};
    // The language is passed as "pt BR" and appears with an underscore, so no space ends up in the
    // address.
    const wxString q = "?utm_nooverride=1&ver=5.7.5&days=3&runs=7&lng=pt_BR&ar=x64";
    const WebLinks world = BuildWebLinks("https://example.org", stats, "pt BR", false);
    EXPECT_EQ(world.home, "https://example.org/" + q);
    EXPECT_EQ(world.contact, "https://example.org/contact" + q);
    EXPECT_EQ(world.help, "https://example.org/help-center" + q);
    EXPECT_EQ(world.macroHelp, world.help);
    EXPECT_EQ(world.updateFeed, "https://example.org/download/updates.php" + q);

    // The regional variant puts /rus in front of the page path, and the home page then has no
    // trailing slash. The update feed has no regional form and must stay the same.
    const WebLinks cyrillic = BuildWebLinks("https://example.org", stats, "pt BR", true);
    EXPECT_EQ(cyrillic.home, "https://example.org/rus" + q);
    EXPECT_EQ(cyrillic.contact, "https://example.org/rus/contact" + q);
    EXPECT_EQ(cyrillic.help, "https://example.org/rus/help-center" + q);
    EXPECT_EQ(cyrillic.macroHelp, cyrillic.help);
    EXPECT_EQ(cyrillic.updateFeed, world.updateFeed);
}

TEST(WebLinks, StartUpdatesStatisticsLinksAndFlushesTheFile)
{
    // In UTC the stored first run, 1 January 00:00, is exactly a local midnight.
    TimeZone utc("UTC");
    testsupport::TempDir dir;
    const wxString path = dir.File("kestrivon.cfg");
    const auto settings = testsupport::OpenSettings(path.utf8_string());
    wxConfigBase& config = *settings;
    // Four earlier runs make this the fifth. From 1 to 10 January are nine days, plus one for the
    // first day, which gives 10.
    config.Write("/Stat/Runs", 4L);
    config.Write("/Stat/FirstRun", long(Utc(2026, 1, 1, 0, 0)));
    // Besides returning the counts, this call fills the global link variables checked below.
    const StartStatistics stats = UpdateStatisticsAndLinks(config, Utc(2026, 1, 10, 15, 0), "de", false);
    EXPECT_EQ(stats.runs, 5);
    EXPECT_EQ(stats.days, 10);
    EXPECT_EQ(g_linkHome, "https://example.org/?utm_nooverride=1&ver=5.7.5&days=10&runs=5&lng=de&ar=x64");
    EXPECT_TRUE(g_linkUpdateFeed.StartsWith("https://example.org/download/updates.php?"));
    EXPECT_EQ(g_linkMacroHelp, g_linkHelp);

    // On disk already, before the configuration object goes away.
    wxString text;
    ASSERT_TRUE(wxFFile(path).ReadAll(&text));
    EXPECT_TRUE(text.Contains("Runs=5")) << text;
    EXPECT_TRUE(text.Contains("Days=10")) << text;
}

TEST(Restart, ArgumentsStaySeparate)
{
    // The spaces and quotes must come through untouched: the path is one element of the vector,
    // without escaping, because no shell is meant to split it.
    const wxString program = "/media/my stick/Kestrivon \"beta\"/kestrivon";
    EXPECT_EQ(RestartArguments(program, false), (std::vector<wxString>{program, "--restart"}));
    EXPECT_EQ(RestartArguments(program, true), (std::vector<wxString>{program, "--restart", "--portable"}));
}

TEST(Restart, StartsTheProgramWithExactlyTheseArguments)
{
    testsupport::TempDir dir;
    const wxString out = dir.File("args.txt");
    // A space and quotes in the name would break the start if the arguments were joined into one
    // command line without quoting.
    const wxString script = dir.File("my program \"x\".sh");
    {
        // The inner scope closes the file before the start, since Linux refuses to execute a file
        // that is still open for writing.
        wxFFile f(script, "w");
        ASSERT_TRUE(f.IsOpened());
        // The script prints its own path and each argument, each followed by "|", so a split or
        // merged argument would show. It writes to a temporary name and then renames, so the
        // waiting loop never sees a half-written file.
        f.Write("#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"" + out + ".tmp\" && mv \"" + out + ".tmp\" \"" + out +
                "\"\n");
    }
    ASSERT_TRUE(wxFileName(script).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE | wxPOSIX_USER_EXECUTE));

    ASSERT_TRUE(StartProgram(RestartArguments(script, true)));
    // The output may appear only after StartProgram has returned, so the test polls for it. The
    // steady clock keeps the limit correct if the system time changes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!wxFileExists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    wxString text;
    ASSERT_TRUE(wxFFile(out).ReadAll(&text)) << "the program did not run within 10 s";
    EXPECT_EQ(text, script + "|--restart|--portable|");
}

TEST(MainFrameStart, HiddenOrShownAndTheStoredPage)
{
    // The window starts hidden only if the wizard mark is stored, this is no restart and
    // MinimizeOnRun is not 0; a missing MinimizeOnRun counts as on. The last row shows that a
    // first run is shown even when minimising is asked for.
    const struct
    {
        const char* config;
        bool restarted;
        bool firstRun;
        bool hidden;
    } cases[] = {
        {"", false, true, false}, // first start: shown, the wizard opens
        {"[Stat]\nWizard=1\n", false, false, true},
        {"[Stat]\nWizard=1\n", true, false, false},
        {"[Stat]\nWizard=1\n[Options]\nMinimizeOnRun=0\n", false, false, false},
        {"[Options]\nMinimizeOnRun=1\n", false, true, false},
    };
    for (const auto& c : cases) {
        const auto settings = testsupport::SettingsFromText(c.config);
        wxConfigBase& config = *settings;
        const StartWindowState state = ReadStartWindowState(config, c.restarted);
        EXPECT_EQ(state.firstRun, c.firstRun) << c.config << " restarted=" << c.restarted;
        EXPECT_EQ(state.hidden, c.hidden) << c.config << " restarted=" << c.restarted;
    }

    // Page numbers start at 0, so "2" of 2 pages is already out of range. With nothing stored the
    // first page is chosen, but an unusable value gives no page at all.
    const struct
    {
        const char* stored;
        int pages;
        int expected; // -1: keep loading's selection
    } pages[] = {{nullptr, 2, 0}, {"1", 2, 1}, {"5", 2, -1}, {"2", 2, -1}, {"-1", 2, -1}, {"0", 0, -1}};
    for (const auto& p : pages) {
        auto config = EmptyConfig();
        // Left unwritten for null, because a missing entry and an invalid one have different
        // results.
        if (p.stored)
            config->Write("/Options/CurrentTabNumber", p.stored);
        // No valid page is negative, so -1 can stand for an empty result.
        EXPECT_EQ(StoredCurrentPage(*config, p.pages).value_or(-1), p.expected)
            << (p.stored ? p.stored : "(none)") << " of " << p.pages;
    }
}

TEST(MainFrameStart, SharePromptAtMostEveryNinetyDays)
{
    const int64_t day = 86400;
    const int64_t t0 = 1790000000;
    // The count has to exceed 1000, so 1001 is due and 1000 is not, and a stored limit of 0 turns
    // the prompt off. The pause is 90 full days, 7776000 seconds: one second less is too early. A
    // negative or unreadable time counts as never shown.
    const struct
    {
        const char* config;
        int64_t counts;
        int64_t now;
        bool due;
        int64_t recorded; // "/Stat/LastShareDialogShown" afterwards
    } cases[] = {
        {"", 1001, t0, true, t0},
        {"", 1000, t0, false, 0},
        {"[Stat]\nshowShareMesageAfteXCount=0\n", 5000, t0, false, 0},
        {"[Stat]\nLastShareDialogShown=1790000000\n", 1001, t0 + 89 * day, false, t0},
        {"[Stat]\nLastShareDialogShown=1790000000\n", 1001, t0 + 90 * day - 1, false, t0},
        {"[Stat]\nLastShareDialogShown=1790000000\n", 1001, t0 + 90 * day, true, t0 + 90 * day},
        {"[Stat]\nLastShareDialogShown=1790000000\n", 1001, t0 - day, false, t0}, // clock set back
        {"[Stat]\nLastShareDialogShown=-5\n", 1001, t0, true, t0},
        {"[Stat]\nLastShareDialogShown=soon\n", 1001, t0, true, t0},
    };
    for (const auto& c : cases) {
        const auto settings = testsupport::SettingsFromText(c.config);
        wxConfigBase& config = *settings;
        // The call decides and records in one go: when the prompt is due, the current time is
        // stored at once, otherwise the old entry stays.
        EXPECT_EQ(TakeShareDialogTurn(config, c.counts, c.now), c.due) << c.config << " now=" << c.now;
        wxLongLong_t recorded = 0;
        // Read as text with "0" as the default, so a missing entry compares as 0.
        config.Read("/Stat/LastShareDialogShown", "0").ToLongLong(&recorded);
        EXPECT_EQ(recorded, c.recorded) << c.config << " now=" << c.now;
    }
}

TEST(ZoomGesture, OneStepPerGestureWithinLimits)
{
    struct Event
    {
        uint32_t time;
        int rotation;
        double expected; // the scale after the event
    };
    // Scales move in steps of 0.05 between 0.75 and 1.5. The 200 ms pause is measured from the
    // previous event, not from the start of the gesture: events at 1000, 1100 and 1290 are one
    // gesture although 290 ms pass in all. A fine wheel reporting 30 of 120 needs four events
    // before the single step is made.
    const struct
    {
        const char* what;
        int delta;
        double start;
        std::vector<Event> events;
    } cases[] = {
        {"one notch", 120, 1.0, {{1000, 120, 1.05}}},
        {"a continuous scroll is one step", 120, 1.0, {{1000, 120, 1.05}, {1100, 120, 1.05}, {1290, 240, 1.05}}},
        {"a pause over 200 ms zooms again", 120, 1.0, {{1000, 120, 1.05}, {1201, 120, 1.1}}},
        {"exactly 200 ms is the same gesture", 120, 1.0, {{1000, 120, 1.05}, {1200, 120, 1.05}}},
        {"turning back zooms at once", 120, 1.0, {{1000, 120, 1.05}, {1050, -120, 1.0}}},
        {"a fine wheel adds up to one notch", 120, 1.0,
         {{1000, 30, 1.0}, {1010, 30, 1.0}, {1020, 30, 1.0}, {1030, 30, 1.05}, {1040, 30, 1.05}}},
        {"zooming out", 120, 1.0, {{1000, -120, 0.95}}},
        {"upper limit", 120, 1.5, {{1000, 120, 1.5}, {2000, 120, 1.5}}},
        {"lower limit", 120, 0.75, {{1000, -360, 0.75}}},
        {"off-grid scale rounds to the grid first", 120, 1.012, {{1000, 120, 1.05}}},
        {"an earlier time stamp starts a new gesture", 120, 1.0, {{5000, 120, 1.05}, {4000, 120, 1.1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, as it remembers the time, direction and partial rotation of
        // earlier events.
        ZoomGesture gesture;
        double scale = c.start;
        for (const Event& e : c.events) {
            const ZoomStep step = gesture.OnWheel(e.time, e.rotation, c.delta, scale);
            EXPECT_TRUE(step.consumed);
            // An empty newScale means the scale stays, for example at a limit or later in the same
            // gesture. The event is consumed all the same.
            if (step.newScale) {
                EXPECT_NE(*step.newScale, scale) << "a change that changes nothing";
                scale = *step.newScale;
            }
            EXPECT_DOUBLE_EQ(scale, e.expected) << "at " << e.time;
        }
    }

    // A wheel event that is not a zoom gesture ends the gesture; one without
    // a wheel delta is not consumed.
    ZoomGesture gesture;
    EXPECT_TRUE(gesture.OnWheel(1000, 120, 120, 1.0).newScale);
    // The next event comes only 50 ms later in the same direction and would otherwise belong to
    // the old gesture. After the reset it makes a step of its own, from 1.05 to 1.1.
    gesture.Reset();
    EXPECT_EQ(gesture.OnWheel(1050, 120, 120, 1.05).newScale.value_or(0), 1.1);
    EXPECT_FALSE(gesture.OnWheel(1060, 120, 0, 1.1).consumed);
}
