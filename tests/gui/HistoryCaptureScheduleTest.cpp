// The capture's rule held over generated schedules of the running program:
// owners of every kind copy at gaps from nothing to two seconds, beside
// another program's lock, a read-only folder and busy loops, and after each
// schedule every copy is stored (in the order copied), merged into the next
// change within 150 ms, or told as lost with what and why, and the owners
// keep their clipboard. docs/capture-rule.md gives the rule and how it is
// judged here. A schedule follows from its seed: KESTRIVON_SCHEDULE_SEEDS
// ("17", "3,9", "1-300") runs those instead of the fixed set, and
// KESTRIVON_SCHEDULE_BUSY adds busy loops to each (bench/capture-schedules.sh
// runs hundreds).

#include "core/history/MyDataProvider.h"
#include "gui/AppTestEnv.h"
#include "support/PngData.h"
#include "support/Process.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::Child;
using SteadyClock = std::chrono::steady_clock;

// --- The schedule --------------------------------------------------------------

enum class Kind
{
    XclipText,  // xclip with a text
    GtkText,    // a GTK window copying a text
    Picture,    // a picture served in chunks at a pace
    Stalls,     // an owner that stops answering: before any answer or after a first chunk
    Dies,       // an owner that ends in the middle of its picture
    Forked,     // an owner that forked after it connected; its old process id goes to another program
    OverLimit,  // a text over the text limit from xclip, or a picture over the format limit
};

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::XclipText: return "xclip text";
    case Kind::GtkText: return "GTK text";
    case Kind::Picture: return "picture";
    case Kind::Stalls: return "stalling owner";
    case Kind::Dies: return "owner dying mid-transfer";
    case Kind::Forked: return "forked owner";
    case Kind::OverLimit: return "over-limit copy";
    }
    return "?";
}

struct Step
{
    int gapMs = 0;  // after the change before (the first copy: after the marker)
    Kind kind = Kind::XclipText;
    bool picture = false;  // image/png, else a text
    std::size_t bytes = 0;  // a picture's size, or an over-limit text's
    long rate = 0;  // bytes a second a picture is served at
    long workMs = 0;  // the owner's work before its first answer
    bool midTransfer = false;  // a stall after the first chunk rather than before any answer
    std::size_t dieAt = 0;  // the owner ends once it sent this much
    std::string taker;  // a forked owner's old id goes to: busy, idle, free
    int readerMs = -1;  // a second program reads this copy too, a chunk every so many ms
    // Before this step.
    bool lockOn = false, lockOff = false, readOnlyOn = false, readOnlyOff = false;
};

struct Schedule
{
    unsigned seed = 0;
    int busyLoops = 0;
    int captureDelayMs = 0;  // the capture delay set under Options (0: as it comes)
    std::vector<Step> steps;
};

// The text format limit is the program's own (100 KB as stored); pictures
// over 16 MiB are over the format limit the test sets.
constexpr std::size_t kFormatLimitMiB = 16;

Schedule MakeSchedule(unsigned seed)
{
    // mt19937's sequence is fixed by the standard; the ranges are taken by
    // hand so that a seed gives the same schedule with any library.
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return unsigned(rng() % n); };
    auto between = [&](long lo, long hi) { return lo + long(rng() % unsigned(hi - lo + 1)); };
    Schedule s;
    s.seed = seed;
    s.busyLoops = int(pick(3));
    const unsigned count = 5 + pick(5);
    for (unsigned i = 0; i < count; ++i) {
        Step step;
        const unsigned gap = pick(100);
        step.gapMs = int(gap < 25 ? between(0, 149) : gap < 45 ? between(150, 499) : between(500, 2000));
        const unsigned kind = pick(12);
        step.kind = kind < 3    ? Kind::XclipText
                    : kind < 5  ? Kind::GtkText
                    : kind < 8  ? Kind::Picture
                    : kind < 9  ? Kind::Stalls
                    : kind < 10 ? Kind::Dies
                    : kind < 11 ? Kind::Forked
                                : Kind::OverLimit;
        switch (step.kind) {
        case Kind::XclipText:
        case Kind::GtkText: break;
        case Kind::Picture:
            step.picture = true;
            step.bytes = std::size_t(between(300'000, 10'000'000));
            step.rate = between(2'000'000, 40'000'000);
            step.workMs = pick(4) == 0 ? between(200, 2500) : 0;
            break;
        case Kind::Stalls:
            step.midTransfer = pick(2) == 1;
            step.picture = step.midTransfer;
            step.bytes = std::size_t(between(1'000'000, 4'000'000));
            step.rate = between(2'000'000, 20'000'000);
            break;
        case Kind::Dies:
            step.picture = true;
            step.bytes = std::size_t(between(1'000'000, 8'000'000));
            step.rate = between(2'000'000, 20'000'000);
            step.dieAt = step.bytes * std::size_t(between(20, 80)) / 100;
            break;
        case Kind::Forked: {
            static const char* const takers[] = {"busy", "idle", "free"};
            static const long work[] = {0, 600, 2500};
            step.taker = takers[pick(3)];
            step.workMs = work[pick(3)];
            step.picture = pick(2) == 1;
            step.bytes = std::size_t(between(300'000, 6'000'000));
            step.rate = between(2'000'000, 40'000'000);
            break;
        }
        case Kind::OverLimit:
            step.picture = pick(2) == 1;
            step.bytes = step.picture ? std::size_t(between(17, 20)) << 20 : std::size_t(between(60'000, 200'000));
            step.rate = between(10'000'000, 40'000'000);
            break;
        }
        step.readerMs = pick(7) == 0 ? int(between(10, 100)) : -1;
        s.steps.push_back(step);
    }
    // Another program's lock and a read-only folder, each over a run of steps
    // (to the end when it ends at `count`).
    auto period = [&](unsigned chance, bool Step::*on, bool Step::*off) {
        if (pick(10) >= chance)
            return;
        const unsigned from = pick(count), to = from + 1 + pick(count - from);
        s.steps[from].*on = true;
        if (to < count)
            s.steps[to].*off = true;
    };
    period(4, &Step::lockOn, &Step::lockOff);
    period(3, &Step::readOnlyOn, &Step::readOnlyOff);
    // Nobody takes a write lock in a read-only folder: a lock that would
    // begin while the folder is read-only is taken as it turns so, before it.
    int readOnlyFrom = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (s.steps[i].readOnlyOff)
            readOnlyFrom = -1;
        if (s.steps[i].readOnlyOn)
            readOnlyFrom = int(i);
        if (s.steps[i].lockOn && readOnlyFrom >= 0 && readOnlyFrom < int(i)) {
            s.steps[i].lockOn = false;
            s.steps[std::size_t(readOnlyFrom)].lockOn = true;
        }
    }
    return s;
}

std::string Describe(const Step& step)
{
    std::ostringstream out;
    out << "+" << step.gapMs << " ms " << KindName(step.kind);
    if (step.kind == Kind::OverLimit || step.kind == Kind::Forked || step.kind == Kind::Stalls)
        out << (step.picture ? " (picture)" : " (text)");
    if (step.picture || step.kind == Kind::OverLimit)
        out << " " << step.bytes << " B";
    if (step.picture)
        out << " at " << step.rate / 1000 << " KB/s";
    if (step.workMs > 0)
        out << ", works " << step.workMs << " ms first";
    if (step.kind == Kind::Stalls)
        out << (step.midTransfer ? ", stops after its first chunk" : ", never answers");
    if (step.kind == Kind::Dies)
        out << ", dies after " << step.dieAt << " B";
    if (!step.taker.empty())
        out << ", old process id "
            << (step.taker == "free" ? "left free" : step.taker == "idle" ? "taken by an idle program" : "taken by a busy program");
    if (step.readerMs >= 0)
        out << ", read by another program too (" << step.readerMs << " ms a chunk)";
    return out.str();
}

std::string Describe(const Schedule& s, int extraBusy)
{
    std::ostringstream out;
    out << "schedule " << s.seed << ": " << s.busyLoops + extraBusy << " busy loops";
    if (s.captureDelayMs > 0)
        out << ", a capture delay of " << s.captureDelayMs << " ms";
    out << "\n";
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        const Step& step = s.steps[i];
        for (const auto& [flag, what] : std::initializer_list<std::pair<bool, const char*>>{
                 {step.lockOn, "another program locks the history"},
                 {step.lockOff, "the lock ends"},
                 {step.readOnlyOn, "the history's folder turns read-only"},
                 {step.readOnlyOff, "the folder turns writable"}})
            if (flag)
                out << "      (" << what << ")\n";
        out << "  " << i << ": " << Describe(step) << "\n";
    }
    return out.str();
}

// --- The rule, judged -------------------------------------------------------------

// A copy as it went, from the owners' and the watcher's logs.
struct Copy
{
    std::string identity;  // its text, or "Image WxH" for a picture
    bool picture = false;
    bool overLimit = false;  // over a limit: never stored
    bool ownerStops = false;  // its owner never serves it whole
    bool held = false;  // the history could not be written at some time after it was made
    std::uint32_t taken = 0;  // the server's time of its change
    std::optional<std::uint32_t> next;  // the server's time of the change after it
    std::string what;  // for the report
    std::string story;  // what its owner did, for the report
};

struct Row
{
    std::int64_t id = 0;
    std::string description;
};

// A loss the program told, on stderr as above the list.
struct Told
{
    enum Reason { Size, Answer, Dropped, NotRead, AtExit, Other } reason = Other;
    std::size_t count = 1;
    std::string text;
};

const char* ReasonName(Told::Reason reason)
{
    switch (reason) {
    case Told::Size: return "too large";
    case Told::Answer: return "its owner stopped answering";
    case Told::Dropped: return "dropped from memory while the history could not be written";
    case Told::NotRead: return "another copy took its place";
    case Told::AtExit: return "not saved as the program ended";
    case Told::Other: return "another reason";
    }
    return "?";
}

std::vector<Told> ToldLosses(const std::string& err)
{
    std::vector<Told> told;
    static const std::regex single("The copied (clip|text) was not saved: ([^\n]*)");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), single); it != std::sregex_iterator(); ++it) {
        const std::string why = (*it)[2].str();
        Told t;
        t.text = it->str();
        t.reason = why.find("stopped answering") != std::string::npos ? Told::Answer
                   : (*it)[1].str() == "text" || why.find("more than the history keeps") != std::string::npos
                       ? Told::Size
                       : Told::Other;
        told.push_back(t);
    }
    static const std::regex counted("([0-9]+) copied clips? (?:(?:was|were) not saved|(could) not be saved): ([^.\n]*)");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), counted); it != std::sregex_iterator(); ++it) {
        const std::string why = (*it)[3].str();
        Told t;
        t.text = it->str();
        t.count = std::stoul((*it)[1].str());
        t.reason = (*it)[2].matched                                        ? Told::AtExit
                   : why.rfind("the history could not be written", 0) == 0 ? Told::Dropped
                   : why.find("took") != std::string::npos                 ? Told::NotRead
                                                                           : Told::Other;
        told.push_back(t);
    }
    return told;
}

bool Admits(Told::Reason reason, const Copy& copy, bool last)
{
    switch (reason) {
    case Told::Size: return copy.overLimit;
    case Told::Answer: return copy.ownerStops;
    case Told::Dropped:
    case Told::AtExit: return copy.held;
    case Told::NotRead: return !last;
    case Told::Other: return true;
    }
    return false;
}

struct Violation
{
    std::string kind;
    std::string detail;
};

// A largest matching of `left` nodes to `right` ones where `edge` allows
// (Kuhn's): for each left node its right node, or -1.
std::vector<int> Match(std::size_t left, std::size_t right, const std::function<bool(std::size_t, std::size_t)>& edge)
{
    std::vector<int> ofRight(right, -1), ofLeft(left, -1);
    std::function<bool(std::size_t, std::vector<bool>&)> augment = [&](std::size_t l, std::vector<bool>& seen) {
        for (std::size_t r = 0; r < right; ++r) {
            if (!edge(l, r) || seen[r])
                continue;
            seen[r] = true;
            if (ofRight[r] < 0 || augment(std::size_t(ofRight[r]), seen)) {
                ofRight[r] = int(l);
                ofLeft[l] = int(r);
                return true;
            }
        }
        return false;
    };
    for (std::size_t l = 0; l < left; ++l) {
        std::vector<bool> seen(right, false);
        augment(l, seen);
    }
    return ofLeft;
}

// Within the burst window: the next change came less than 150 ms after it
// by the server's clock (the window the program measures).
bool Mergeable(const Copy& copy)
{
    return copy.next && std::uint32_t(*copy.next - copy.taken) < 150;
}

// Which copy a stored row is, or -1.
int CopyOfRow(const std::vector<Copy>& copies, const Row& row)
{
    static const std::regex image("^(Image [0-9]+x[0-9]+)( .*)?$");
    std::smatch m;
    const bool isImage = std::regex_match(row.description, m, image);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const Copy& c = copies[i];
        if (c.picture ? isImage && m[1].str() == c.identity
                      : row.description == c.identity || (c.overLimit && row.description.rfind(c.identity, 0) == 0))
            return int(i);
    }
    return -1;
}

// The rule over the rows stored after the marker (oldest first) and the
// losses told: every breach, each with its kind.
std::vector<Violation> JudgeRule(const std::vector<Copy>& copies, const std::vector<Row>& rows,
                                 const std::vector<Told>& told)
{
    std::vector<Violation> found;
    std::vector<bool> stored(copies.size(), false);
    int lastStored = -1;
    for (const Row& row : rows) {
        const int c = CopyOfRow(copies, row);
        if (c < 0) {
            found.push_back({"no-copy-row", "a row that is no copy: \"" + row.description.substr(0, 80) + "\""});
            continue;
        }
        const Copy& copy = copies[std::size_t(c)];
        const std::string name = "copy " + std::to_string(c) + " (" + copy.what + ")";
        if (stored[std::size_t(c)])
            found.push_back({"stored-twice", name + " stored twice"});
        if (c < lastStored)
            found.push_back({"order", name + " stored after copy " + std::to_string(lastStored) +
                                          ": not in the order copied"});
        if (copy.overLimit)
            found.push_back({"over-limit-stored", name + " is over a limit, yet stored"});
        if (copy.ownerStops)
            found.push_back({"broken-stored", name + " stored, though its owner never served it whole"});
        stored[std::size_t(c)] = true;
        lastStored = std::max(lastStored, c);
    }
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (!stored[i])
            missing.push_back(i);
    std::vector<const Told*> units;
    for (const Told& t : told)
        for (std::size_t n = 0; n < std::min<std::size_t>(t.count, 1000); ++n)
            units.push_back(&t);
    auto admits = [&](std::size_t unit, std::size_t m) {
        return Admits(units[unit]->reason, copies[missing[m]], missing[m] + 1 == copies.size());
    };
    // Every loss told is a copy missing, for a reason that happened to it.
    const std::vector<int> toldTo = Match(units.size(), missing.size(), admits);
    for (std::size_t u = 0; u < units.size(); ++u)
        if (toldTo[u] < 0)
            found.push_back({"told-falsely", "a loss told (" + std::string(ReasonName(units[u]->reason)) +
                                                 ") that no missing copy had: \"" + units[u]->text + "\""});
    // Every copy missing beyond the burst window is told.
    std::vector<std::size_t> required;
    for (std::size_t m = 0; m < missing.size(); ++m)
        if (!Mergeable(copies[missing[m]]))
            required.push_back(m);
    const std::vector<int> toldOf =
        Match(required.size(), units.size(), [&](std::size_t r, std::size_t u) { return admits(u, required[r]); });
    for (std::size_t r = 0; r < required.size(); ++r) {
        if (toldOf[r] >= 0)
            continue;
        const std::size_t c = missing[required[r]];
        const Copy& copy = copies[c];
        std::string when = copy.next ? ", the next change " + std::to_string(std::uint32_t(*copy.next - copy.taken)) +
                                           " ms after it"
                                     : ", the last change";
        found.push_back({"lost-untold", "copy " + std::to_string(c) + " (" + copy.what + ") neither stored nor told" +
                                            when + (copy.story.empty() ? "" : "; its owner " + copy.story)});
    }
    return found;
}

// --- The running program ------------------------------------------------------

std::optional<std::vector<Row>> StoredRows(const std::string& path, std::int64_t after)
{
    std::vector<Row> rows;
    try {
        HistoryDatabaseConnection db;
        db.Open(path, wxString(), SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(1000);
        auto result = db.ExecuteQuery(
            wxString::Format("SELECT id, substr(description, 1, 300) FROM log WHERE id > %lld ORDER BY id",
                             static_cast<long long>(after)));
        while (result.NextRow())
            rows.push_back(Row{result.GetInt64(0), result.GetString(1).utf8_string()});
    } catch (const wxSQLite3::Exception&) {
        return std::nullopt;
    }
    return rows;
}

std::string PictureBytes(std::uint32_t height, std::size_t size, unsigned seed)
{
    const std::vector<std::uint8_t> png =
        testsupport::EncodePng(64, height, std::vector<std::uint8_t>(std::size_t(64) * height * 4, 0x40));
    std::string bytes(png.begin(), png.end());
    // Noise after the picture: the size without the time to compress it.
    std::mt19937 rng(seed);
    bytes.reserve(std::max(size, bytes.size()));
    while (bytes.size() < size)
        bytes.push_back(char(rng() >> 24));
    return bytes;
}

// An owner process and how it ended.
struct Owner
{
    std::unique_ptr<Child> child;
    std::optional<testsupport::ProcessResult> ended;

    bool Ended()
    {
        if (!ended && child)
            ended = child->Wait(1ms);
        return ended.has_value();
    }
    std::string Log()
    {
        if (child && !ended)
            child->WaitForStderr("\x01", 1ms);  // takes in what it wrote
        return ended ? ended->err : child ? child->StderrSoFar() : std::string();
    }
};

// What an owner did with its copy, from its log: for clip_peer the times
// after it took the clipboard, for xclip the requests it served.
std::string OwnerStory(const std::string& log)
{
    std::istringstream lines(log);
    std::string story;
    long ready = -1;
    int requests = 0;
    bool data = false;  // it was asked for its data
    bool xclip = false;
    for (std::string line; std::getline(lines, line);) {
        char word[32] = {}, target[64] = {};
        unsigned long window = 0;
        long a = 0, b = 0;
        if (std::sscanf(line.c_str(), "ready %lx %ld", &window, &a) == 2) {
            ready = a;
        } else if (std::sscanf(line.c_str(), "  Waiting for selection request number %ld", &a) == 1) {
            requests = int(a - 1);
        } else if (line.rfind("Waiting for selection requests", 0) == 0) {
            xclip = true;
        } else if (ready >= 0 && std::sscanf(line.c_str(), "served %63s %ld %ld", target, &a, &b) == 3) {
            story += ", served " + std::string(target) + " whole at +" + std::to_string(b - ready) + " ms";
        } else if (ready >= 0 && std::sscanf(line.c_str(), "abandoned %ld %ld", &a, &b) == 2) {
            story += ", was left after " + std::to_string(a) + " B at +" + std::to_string(b - ready) + " ms";
        } else if (ready >= 0 && std::sscanf(line.c_str(), "%31s %63s %ld", word, target, &a) == 3 &&
                   (std::string(word) == "asked" || std::string(word) == "answered")) {
            const bool targets = std::string(target) == "TARGETS";
            story += std::string(word) == "answered" ? ", answered them at +"
                     : targets                       ? ", was asked for its targets at +"
                                                     : ", was asked for " + std::string(target) + " at +";
            story += std::to_string(a - ready) + " ms";
            data = data || !targets;
        } else if (ready >= 0 && std::sscanf(line.c_str(), "%31s %ld", word, &a) == 2 &&
                   (std::string(word) == "lost" || std::string(word) == "stalled" || std::string(word) == "dying")) {
            story += ", " + std::string(word) + " at +" + std::to_string(a - ready) + " ms";
        }
    }
    if (xclip)
        story = ", served " + std::to_string(requests) + " requests (xclip)";
    if (ready >= 0 && !data)
        story = ", was never asked for its data" + story;
    return story.empty() ? story : story.substr(2);
}

// The seeds to run: KESTRIVON_SCHEDULE_SEEDS, else the fixed set CI runs.
std::vector<unsigned> ScheduleSeeds()
{
    const char* given = std::getenv("KESTRIVON_SCHEDULE_SEEDS");
    // Between them every kind of owner, both holds and two busy loops.
    if (!given || !*given)
        return {1, 3, 4, 6, 12, 18};
    std::vector<unsigned> seeds;
    std::istringstream list(given);
    for (std::string part; std::getline(list, part, ',');) {
        const std::size_t dash = part.find('-');
        const unsigned from = unsigned(std::stoul(part.substr(0, dash)));
        const unsigned to = dash == std::string::npos ? from : unsigned(std::stoul(part.substr(dash + 1)));
        for (unsigned seed = from; seed <= to; ++seed)
            seeds.push_back(seed);
    }
    return seeds;
}

int ExtraBusyLoops()
{
    const char* given = std::getenv("KESTRIVON_SCHEDULE_BUSY");
    return given && *given ? std::atoi(given) : 0;
}

// The watcher's changes: the server's time and the new owner (0: nobody).
struct Change
{
    std::uint32_t time = 0;
    unsigned long owner = 0;
};

std::vector<Change> Changes(Child& watcher)
{
    watcher.WaitForStderr("\x01", 1ms);
    std::vector<Change> changes;
    std::istringstream lines(watcher.StderrSoFar());
    for (std::string line; std::getline(lines, line);) {
        unsigned long time = 0, owner = 0;
        if (std::sscanf(line.c_str(), "change %lu %lx", &time, &owner) == 2)
            changes.push_back(Change{std::uint32_t(time), owner});
    }
    return changes;
}

std::size_t Takings(const std::vector<Change>& changes)
{
    return std::size_t(std::count_if(changes.begin(), changes.end(), [](const Change& c) { return c.owner != 0; }));
}

// Runs `schedule` against the program and fails the running test on every
// breach of the rule, each naming `replay`, the command that runs it again.
void RunSchedule(const Schedule& schedule, int extraBusy, const std::string& replay)
{
    // Before the program starts: it shares the folder made read-only below.
    testsupport::EnterPrivateMounts();
    std::cout << Describe(schedule, extraBusy) << std::flush;

    testsupport::TempDir dir;
    testsupport::AppTestEnv env;
    const std::string folder = env.DataFolder() + "/history";
    const std::string db = folder + "/clips.db";
    std::ofstream(env.ConfigFile()) << testsupport::kSettledConfig << "[Options]\nShowIconInSystray=0\n"
                                    << "optFilterOutBigClips=" << kFormatLimitMiB << "\n";
    if (schedule.captureDelayMs > 0)
        std::ofstream(env.ConfigFile(), std::ios::app) << "CatchSleep=" << schedule.captureDelayMs << "\n";
    std::ofstream(env.ConfigFile(), std::ios::app) << "[Tab/1]\ntype=1\nDBPath=" << db << "\n";

    // Whether a lock or a read-only folder is still on after the last step.
    bool lockAtEnd = false, readOnlyAtEnd = false;
    for (const Step& step : schedule.steps) {
        lockAtEnd = (lockAtEnd || step.lockOn) && !step.lockOff;
        readOnlyAtEnd = (readOnlyAtEnd || step.readOnlyOn) && !step.readOnlyOff;
    }
    // What each step copies, made before the first copy.
    std::vector<Copy> copies(schedule.steps.size());
    std::vector<std::string> files(schedule.steps.size()), targets(schedule.steps.size());
    for (std::size_t i = 0; i < schedule.steps.size(); ++i) {
        const Step& step = schedule.steps[i];
        Copy& c = copies[i];
        c.what = Describe(step);
        c.picture = step.picture;
        c.overLimit = step.kind == Kind::OverLimit;
        c.ownerStops = step.kind == Kind::Stalls || step.kind == Kind::Dies;
        std::string bytes;
        if (step.picture) {
            const auto height = std::uint32_t(100 + i);
            c.identity = "Image 64x" + std::to_string(height);
            bytes = PictureBytes(height, step.bytes, schedule.seed * 100 + unsigned(i));
        } else {
            c.identity = "schedule " + std::to_string(schedule.seed) + " copy " + std::to_string(i) + ", " +
                         KindName(step.kind);
            bytes = c.identity;
            if (step.kind == Kind::OverLimit) {
                bytes += "\n";
                while (bytes.size() < step.bytes)
                    bytes += "a line of a long text copied over the limit " + std::to_string(bytes.size()) + "\n";
            }
        }
        targets[i] = step.picture ? "image/png" : "UTF8_STRING";
        files[i] = dir.File("copy" + std::to_string(i));
        std::ofstream(files[i], std::ios::binary) << bytes;
    }
    // Held: made before a lock or a read-only folder ended (or before one
    // that lasts to the end), so the history could not be written at some
    // time after it was made.
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = i + 1; j <= schedule.steps.size(); ++j)
            if (j == schedule.steps.size() ? lockAtEnd || readOnlyAtEnd
                                           : schedule.steps[j].lockOff || schedule.steps[j].readOnlyOff)
                copies[i].held = true;

    Child watcher({CLIP_PEER, "watch"});
    ASSERT_TRUE(watcher.WaitForStderr("watching", 10s)) << watcher.StderrSoFar();
    std::vector<std::unique_ptr<Child>> busy;
    for (int i = 0; i < schedule.busyLoops + extraBusy; ++i)
        busy.push_back(std::make_unique<Child>(std::vector<std::string>{"sh", "-c", "exec yes > /dev/null"}));

    Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 30s)) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(db); }, 10s));
    auto err = [&] {
        app.WaitForStderr("\x01", 1ms);  // takes in what the program wrote
        return app.StderrSoFar();
    };

    // A first copy before the schedule: the rows after it are the schedule's.
    const std::string markerFile = dir.File("marker");
    const std::string marker = "schedule " + std::to_string(schedule.seed) + " begins";
    std::ofstream(markerFile) << marker;
    Child markerOwner({CLIP_PEER, "offer", "UTF8_STRING=" + markerFile});
    std::int64_t markerId = -1;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        const auto rows = StoredRows(db, 0);
        for (const Row& row : rows.value_or(std::vector<Row>{}))
            if (row.description == marker)
                markerId = row.id;
        return markerId > 0;
    }, 30s)) << err();
    std::size_t takings = Takings(Changes(watcher));

    std::vector<Owner> owners(schedule.steps.size());
    std::vector<std::unique_ptr<Child>> readers;
    std::unique_ptr<Child> lock;
    std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
    auto lockOff = [&] {
        if (!lock)
            return;
        lock->Signal(SIGTERM);
        EXPECT_TRUE(lock->WaitForStderr("released", 15s)) << lock->StderrSoFar();
        lock.reset();
    };
    auto stop = [&](const std::string& why) {
        ADD_FAILURE() << why << "\n" << replay;
    };
    // Each copy's taking: its number among the watcher's takings.
    std::vector<std::size_t> ordinals(schedule.steps.size(), 0);
    auto takenAt = SteadyClock::now();
    for (std::size_t i = 0; i < schedule.steps.size(); ++i) {
        const Step& step = schedule.steps[i];
        if (step.lockOff)
            lockOff();
        if (step.readOnlyOff)
            readOnly.reset();
        if (step.lockOn && !lock) {
            lock = std::make_unique<Child>(std::vector<std::string>{LOCK_PEER, db, "", "signal"});
            ASSERT_TRUE(lock->WaitForStderr("held", 15s)) << lock->StderrSoFar();
        }
        if (step.readOnlyOn && !readOnly)
            readOnly = std::make_unique<testsupport::ReadOnlyFolder>(folder);

        // Owners of the test's own are started ahead and take the clipboard
        // on a signal: the gap does not wait for a program to start.
        std::vector<std::string> argv;
        const bool armed = step.kind != Kind::XclipText && step.kind != Kind::GtkText &&
                           !(step.kind == Kind::OverLimit && !step.picture);
        if (armed) {
            argv = {CLIP_PEER, "offer"};
            if (step.rate > 0)
                argv.insert(argv.end(), {"--rate", std::to_string(step.rate)});
            if (step.workMs > 0)
                argv.insert(argv.end(), {"--work", std::to_string(step.workMs)});
            if (step.kind == Kind::Stalls)
                argv.insert(argv.end(), {"--stall-at", step.midTransfer ? "262144" : "0"});
            if (step.kind == Kind::Dies)
                argv.insert(argv.end(), {"--die-at", std::to_string(step.dieAt)});
            if (step.kind == Kind::Forked)
                argv.insert(argv.end(), {"--fork", step.taker});
            else
                argv.push_back("--on-signal");
            argv.push_back(targets[i] + "=" + files[i]);
            owners[i].child = std::make_unique<Child>(argv);
            ASSERT_TRUE(owners[i].child->WaitForStderr("armed", 15s)) << owners[i].child->StderrSoFar();
            if (step.kind == Kind::Forked) {
                ASSERT_TRUE(owners[i].child->WaitForStderr("pid ", 15s)) << owners[i].child->StderrSoFar();
            }
        } else if (step.kind == Kind::GtkText) {
            argv = {TEXT_PEER, "copy " + std::to_string(i), copies[i].identity};
        } else {
            argv = {"xclip", "-verbose", "-quiet", "-selection", "clipboard", "-t", targets[i], files[i]};
        }
        if (step.readerMs >= 0) {
            readers.push_back(std::make_unique<Child>(
                std::vector<std::string>{CLIP_PEER, "read", targets[i], std::to_string(step.readerMs)}));
            ASSERT_TRUE(readers.back()->WaitForStderr("watching", 10s)) << readers.back()->StderrSoFar();
        }
        // The gap is what the schedule does, not a wait for an outcome.
        std::this_thread::sleep_until(takenAt + std::chrono::milliseconds(step.gapMs));
        if (armed)
            owners[i].child->Signal(SIGUSR1);
        else
            owners[i].child = std::make_unique<Child>(argv);
        // The next copy comes after this one has the clipboard: the order
        // copied is the order of the schedule.
        if (!testsupport::WaitFor([&] { return Takings(Changes(watcher)) > takings; }, 20s))
            return stop("copy " + std::to_string(i) + " never took the clipboard: " + owners[i].Log());
        const std::size_t now = Takings(Changes(watcher));
        if (now != takings + 1)
            return stop("copy " + std::to_string(i) + " took the clipboard " + std::to_string(now - takings) +
                        " times");
        takings = now;
        ordinals[i] = takings;
        takenAt = SteadyClock::now();
    }
    lockOff();
    readOnly.reset();

    // The copies' changes and the change after each, in the server's times.
    const auto fillTimes = [&] {
        const std::vector<Change> changes = Changes(watcher);
        std::size_t taking = 0;
        for (std::size_t k = 0; k < changes.size(); ++k) {
            if (changes[k].owner == 0)
                continue;
            ++taking;
            for (std::size_t i = 0; i < copies.size(); ++i)
                if (ordinals[i] == taking) {
                    copies[i].taken = changes[k].time;
                    copies[i].next = k + 1 < changes.size() ? std::optional(changes[k + 1].time) : std::nullopt;
                }
        }
    };

    // Well-behaved owners that lost the clipboard end once their transfers
    // are done (a GTK window stays).
    auto wellBehaved = [&](std::size_t i) {
        const Kind kind = schedule.steps[i].kind;
        return kind != Kind::Stalls && kind != Kind::Dies;
    };
    auto ownersDone = [&] {
        for (std::size_t i = 0; i + 1 < owners.size(); ++i)
            if (wellBehaved(i) && schedule.steps[i].kind != Kind::GtkText && !owners[i].Ended())
                return false;
        return true;
    };
    auto untold = [&] {
        const auto rows = StoredRows(db, markerId);
        if (!rows)
            return true;
        fillTimes();
        const std::vector<Violation> found = JudgeRule(copies, *rows, ToldLosses(err()));
        return std::any_of(found.begin(), found.end(), [](const Violation& v) { return v.kind == "lost-untold"; });
    };
    // Every copy is accounted for or the bound passes (an owner that stalls
    // after its first chunk is waited for up to ten seconds).
    const auto settleBound = 30s + 12s * std::count_if(schedule.steps.begin(), schedule.steps.end(),
                                                       [](const Step& s) { return s.kind == Kind::Stalls; });
    const auto settleStart = SteadyClock::now();
    while (SteadyClock::now() < settleStart + settleBound && !(ownersDone() && !untold()))
        std::this_thread::sleep_for(100ms);  // only paces the look at the file
    const auto settleMs = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - settleStart);

    std::vector<Violation> found;
    for (std::size_t i = 0; i + 1 < owners.size(); ++i)
        if (wellBehaved(i) && schedule.steps[i].kind != Kind::GtkText && !owners[i].Ended())
            found.push_back({"owner-starved", "the owner of copy " + std::to_string(i) + " (" + copies[i].what +
                                                  ") was still running " + std::to_string(settleBound.count()) +
                                                  " s on: a transfer it began never ended. Its log:\n" +
                                                  owners[i].Log()});
    const auto sigterm = SteadyClock::now();
    const long sigtermMs =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(sigterm.time_since_epoch()).count());
    app.Signal(SIGTERM);
    const auto ended = app.Wait(30s);
    if (!ended)
        found.push_back({"program-end", "the program did not end within 30 s of SIGTERM"});
    else if (ended->signal != 0 || ended->exitCode != 0)
        found.push_back({"program-end", "the program ended with status " + std::to_string(ended->exitCode) +
                                            ", signal " + std::to_string(ended->signal)});
    const std::string programErr = ended ? ended->err : err();

    fillTimes();
    for (std::size_t i = 0; i < owners.size(); ++i)
        copies[i].story = OwnerStory(owners[i].Log());
    const auto rows = StoredRows(db, markerId);
    if (!rows) {
        found.push_back({"harness", "the history could not be read after the program ended"});
    } else {
        const std::vector<Violation> rule = JudgeRule(copies, *rows, ToldLosses(programErr));
        found.insert(found.end(), rule.begin(), rule.end());
        // A picture names the program that copied it (every picture here
        // comes from clip_peer), or none.
        for (const Row& row : *rows) {
            const int c = CopyOfRow(copies, row);
            const std::size_t from = row.description.find(" copied from ");
            if (c >= 0 && copies[std::size_t(c)].picture && from != std::string::npos &&
                row.description.compare(from + 13, 9, "clip_peer") != 0)
                found.push_back({"wrong-source", "copy " + std::to_string(c) + " (" + copies[std::size_t(c)].what +
                                                     ") stored as \"" + row.description + "\""});
        }
    }

    // The owners kept their clipboard: none died of the program, none was
    // left in the middle of a transfer while the program ran.
    for (std::size_t i = 0; i < owners.size(); ++i) {
        if (!wellBehaved(i) || !owners[i].child)
            continue;
        const std::string log = owners[i].Log();
        const std::string name = "the owner of copy " + std::to_string(i) + " (" + copies[i].what + ")";
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            long bytes = 0, at = 0;
            if (std::sscanf(line.c_str(), "abandoned %ld %ld", &bytes, &at) == 2 && at < sigtermMs)
                found.push_back({"owner-left", name + " was left after " + std::to_string(bytes) +
                                                   " bytes, its requestor's window gone: a plain Xlib owner dies of that"});
        }
        if (owners[i].Ended() && (owners[i].ended->exitCode != 0 || owners[i].ended->signal != 0))
            found.push_back({"owner-died", name + " ended with status " + std::to_string(owners[i].ended->exitCode) +
                                               ", signal " + std::to_string(owners[i].ended->signal) + ":\n" + log});
        if (schedule.steps[i].kind == Kind::GtkText && owners[i].Ended())
            found.push_back({"owner-died", name + " is gone:\n" + log});
    }
    // The last copy's owner still has the clipboard and serves it whole.
    const std::size_t last = owners.size() - 1;
    if (wellBehaved(last)) {
        const std::vector<Change> changes = Changes(watcher);
        const bool stillOwns = !changes.empty() && changes.back().owner != 0 && Takings(changes) == takings;
        const auto pasted = testsupport::Run({"xclip", "-o", "-selection", "clipboard", "-t", targets[last]}, {}, 60s);
        std::ifstream in(files[last], std::ios::binary);
        const std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!stillOwns || !pasted.finished || pasted.out != copied)
            found.push_back({"clipboard-lost", "after the program ended the clipboard no longer held the last copy (" +
                                                   copies[last].what + "): " + std::to_string(pasted.out.size()) +
                                                   " of " + std::to_string(copied.size()) + " bytes read back"});
    }

    std::string kinds;
    for (const Violation& v : found)
        if (kinds.find(v.kind) == std::string::npos)
            kinds += (kinds.empty() ? "" : ",") + v.kind;
    std::cout << "[schedule] seed=" << schedule.seed << " copies=" << copies.size()
              << " settled_ms=" << settleMs.count() << " result=" << (found.empty() ? "pass" : "fail kinds=" + kinds)
              << std::endl;
    for (const Violation& v : found)
        ADD_FAILURE() << "[" << v.kind << "] " << v.detail << "\nschedule " << schedule.seed << ", " << replay;
    if (!found.empty())
        std::cout << "program's output:\n" << programErr << replay << std::endl;
}

class HistoryCaptureSeededSchedules : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(HistoryCaptureSeededSchedules, EveryCopyIsStoredMergedOrToldAndOwnersKeepTheirClipboard)
{
    const int extraBusy = ExtraBusyLoops();
    RunSchedule(MakeSchedule(GetParam()), extraBusy,
                "replay: KESTRIVON_SCHEDULE_SEEDS=" + std::to_string(GetParam()) +
                    (extraBusy ? " KESTRIVON_SCHEDULE_BUSY=" + std::to_string(extraBusy) : "") +
                    " scripts/headless-session build/tests/test_gui_HistoryCaptureScheduleTest"
                    " --gtest_filter='*SeededSchedules*'");
}

INSTANTIATE_TEST_SUITE_P(CaptureSchedules, HistoryCaptureSeededSchedules, ::testing::ValuesIn(ScheduleSeeds()),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

// A copy replaced on the clipboard while the capture still waits to read it
// (here the capture delay set under Options > Advanced) is told as lost:
// another copy took its place. One replaced within the burst window is
// merged, and one read before the next came is stored.
TEST(HistoryCaptureSchedules, ACopyReplacedBeforeItIsReadIsTold)
{
    const struct
    {
        const char* name;
        int delayMs;  // 0: as it comes (20 ms)
        int gapMs;
    } cases[] = {
        {"copied again within the capture delay", 2000, 600},
        {"copied again within the burst window", 2000, 60},
        {"copied again after the capture delay", 0, 600},
    };
    unsigned seed = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Schedule schedule;
        schedule.seed = ++seed;
        schedule.captureDelayMs = c.delayMs;
        // Owners started ahead: the gap is not a program's start.
        Step step;
        step.kind = Kind::Picture;
        step.picture = true;
        step.bytes = 300'000;
        step.rate = 40'000'000;
        schedule.steps = {step, step};
        schedule.steps[0].gapMs = 300;
        schedule.steps[1].gapMs = c.gapMs;
        RunSchedule(schedule, 0,
                    "replay: scripts/headless-session build/tests/test_gui_HistoryCaptureScheduleTest"
                    " --gtest_filter='*ACopyReplacedBeforeItIsReadIsTold'");
    }
}

// A copy from an owner that forked after it connected and let the process
// that connected end: the server still gives that process's id, which
// another program may hold by now. The copy is stored naming no program
// rather than that one, and its owner, working before its first answer, is
// waited for as one the program cannot see (not given up as an idle one).
TEST(HistoryCaptureSchedules, ACopyFromAForkedOwnerNamesNoOtherProgram)
{
    unsigned seed = 1100;
    for (const char* taker : {"idle", "busy", "free"}) {
        SCOPED_TRACE(taker);
        Schedule schedule;
        schedule.seed = ++seed;
        Step step;
        step.gapMs = 300;
        step.kind = Kind::Forked;
        step.picture = true;
        step.bytes = 2'000'000;
        step.rate = 20'000'000;
        step.workMs = 2500;
        step.taker = taker;
        schedule.steps = {step};
        RunSchedule(schedule, 0,
                    "replay: scripts/headless-session build/tests/test_gui_HistoryCaptureScheduleTest"
                    " --gtest_filter='*ACopyFromAForkedOwnerNamesNoOtherProgram'");
    }
}

// The judge itself finds what breaks the rule, and nothing where it holds.
TEST(CaptureRuleJudge, FindsEachBreachOfTheRule)
{
    auto copy = [](std::string identity, std::uint32_t taken, std::optional<std::uint32_t> next) {
        Copy c;
        c.identity = std::move(identity);
        c.what = c.identity;
        c.taken = taken;
        c.next = next;
        return c;
    };
    const Copy a = copy("a", 1000, 2000), b = copy("b", 2000, 2100), c = copy("c", 2100, std::nullopt);
    Copy stalls = copy("s", 2000, 3000), over = copy("o", 2000, 3000), heldA = a;
    stalls.ownerStops = true;
    over.overLimit = true;
    heldA.held = true;
    const Told notRead{Told::NotRead, 1, "1 copied clip was not saved: another copy took its place"};
    const Told answer{Told::Answer, 1, "stopped answering"};
    const Told size{Told::Size, 1, "more than the history keeps"};
    const Told dropped{Told::Dropped, 1, "the history could not be written"};
    const struct
    {
        const char* name;
        std::vector<Copy> copies;
        std::vector<std::string> rows;
        std::vector<Told> told;
        std::vector<std::string> kinds;  // found, in order
    } cases[] = {
        {"all stored in order", {a, b, c}, {"a", "b", "c"}, {}, {}},
        {"merged within 150 ms", {a, b, c}, {"a", "c"}, {}, {}},
        {"the first of a burst kept beside its end", {a, b, c}, {"a", "b", "c"}, {}, {}},
        {"lost untold", {a, b, c}, {"b", "c"}, {}, {"lost-untold"}},
        {"lost and told", {a, b, c}, {"b", "c"}, {notRead}, {}},
        {"the last copy lost and told as replaced", {a, b, c}, {"a", "b"}, {notRead}, {"told-falsely", "lost-untold"}},
        {"out of order", {a, b, c}, {"b", "a", "c"}, {}, {"order"}},
        {"stored twice", {a, b, c}, {"a", "a", "b", "c"}, {}, {"stored-twice"}},
        {"a row of no copy", {a, b, c}, {"a", "x", "b", "c"}, {}, {"no-copy-row"}},
        {"a stalled owner told", {a, stalls, c}, {"a", "c"}, {answer}, {}},
        {"an owner told as stalled that answered", {a, b, c}, {"b", "c"}, {answer}, {"told-falsely", "lost-untold"}},
        {"over the limit told", {a, over, c}, {"a", "c"}, {size}, {}},
        {"over the limit stored", {a, over, c}, {"a", "o", "c"}, {}, {"over-limit-stored"}},
        {"two losses told for one", {a, over, c}, {"a", "c"}, {size, size}, {"told-falsely"}},
        {"dropped while held", {heldA, b, c}, {"b", "c"}, {dropped}, {}},
        {"dropped while nothing held", {a, b, c}, {"b", "c"}, {dropped}, {"told-falsely", "lost-untold"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        std::vector<Row> rows;
        for (const std::string& r : t.rows)
            rows.push_back(Row{std::int64_t(rows.size() + 1), r});
        std::vector<std::string> kinds;
        for (const Violation& v : JudgeRule(t.copies, rows, t.told))
            kinds.push_back(v.kind);
        EXPECT_EQ(kinds, t.kinds);
    }
}

// What the program writes of a loss is read with its reason and count.
TEST(CaptureRuleJudge, ReadsTheLossesTheProgramTells)
{
    const std::string err =
        "12:00:01: The copied clip was not saved: Picture (image/png) (17.0 MiB as copied) is more than the history "
        "keeps of one format (16 MiB).\n"
        "12:00:02: The copied clip was not saved: the program that holds it stopped answering before it was read. "
        "Copy it again to save it.\n"
        "12:00:03: 2 copied clips were not saved: the history could not be written, and the clips kept in memory "
        "until it can may take at most 64.0 MB. 1 copied clip was not saved: another copy took its place on the "
        "clipboard before the history could read it.\n"
        "12:00:04: The copied text was not saved: it is 58.6 KiB as copied\n"
        "12:00:05: 3 copied clips could not be saved: another program was using the history database.\n"
        "12:00:06: Part of the copied clip was left out: something\n";
    std::vector<std::pair<Told::Reason, std::size_t>> got;
    for (const Told& t : ToldLosses(err))
        got.emplace_back(t.reason, t.count);
    const std::vector<std::pair<Told::Reason, std::size_t>> want = {
        {Told::Size, 1}, {Told::Answer, 1}, {Told::Size, 1}, {Told::Dropped, 2}, {Told::NotRead, 1}, {Told::AtExit, 3}};
    EXPECT_EQ(got, want);
}

} // namespace
