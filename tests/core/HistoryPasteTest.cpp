#include "core/history/HistoryPaste.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Records every step of a paste as one short line, so a test sees both what
// happened and in which order.
class RecordingHost : public PasteHost
{
public:
    bool WriteClip(const MCContentDataBase& clip, bool marker) override
    {
        if (unwritable.count(GetClipText(clip))) {
            log += "write-failed(" + GetClipText(clip).utf8_string() + ") ";
            return false;
        }
        clipboard = std::make_shared<MCContentDataBase>(clip);
        log += "write(" + GetClipText(clip).utf8_string() + (marker ? ",m" : "") + ") ";
        return !clip.IsEmpty();
    }
    MCContentDataBasePtr ReadClipboard(bool plainText) override
    {
        log += plainText ? "readplain " : "read ";
        if (onRead)
            onRead();
        auto copy = std::make_shared<MCContentDataBase>();
        if (clipboard) {
            *copy = *clipboard;
            if (plainText)
                MakePlainTextClip(copy);
        }
        return copy;
    }
    // The paste target reads the clipboard when it gets the keystroke,
    // unless the test says it ignores it.
    uint64_t ClipboardReadsServed() override { return reads; }
    void BeginUncapturedWrite() override { log += "quiet "; }
    void EndUncapturedWrite(bool written) override { log += written ? "listen " : "listen(none) "; }
    void MarkOwnWrite() override { log += "tick "; }
    void SkipDuplicateTestOnce() override { log += "skipdup "; }
    void SendPasteKeystroke() override
    {
        log += "PASTE ";
        if (targetReads)
            ++reads;
        pasted.push_back(clipboard ? GetClipText(*clipboard) : wxString("<nothing>"));
    }
    void SendKeyPress(Key key) override { log += key == Key::Enter ? "enter " : "tab "; }
    bool ModifiersDown(bool withWin) override
    {
        if (modifierPolls > 0) {
            --modifierPolls;
            return true;
        }
        return withWin && winHeld;
    }
    bool ShiftDown() override { return shift; }
    void ReleaseShift() override
    {
        shift = false;
        log += "shiftup ";
    }
    void TypeText(const wxString& text, std::function<void()> done) override
    {
        typed = text;
        log += "type ";
        done();
    }
    void Wait(int ms) override
    {
        waited += ms;
        if (ms)
            log += "w" + std::to_string(ms) + " ";
    }
    // The window the keys go to holds the keyboard already.
    void WaitForKeyboard(bool pasteTarget, int maxMs) override
    {
        log += std::string(pasteTarget ? "kbd(target<=" : "kbd(active<=") + std::to_string(maxMs) + ") ";
    }
    void SafeYield() override {}
    void HideMainWindow() override { log += "hide "; }
    void ShowMainWindow() override { log += "show "; }
    void HidePreview() override {}
    void ActivatePasteTarget() override { log += "target "; }
    void CountCopyOrPaste(bool copy) override { log += copy ? "count(copy) " : "count(paste) "; }
    bool IsForegroundAppExcluded() override { return false; }
    MCContentDataBasePtr LoadClip(int id) override
    {
        auto it = clips.find(id);
        if (it == clips.end())
            return nullptr;
        return std::make_shared<MCContentDataBase>(*it->second);
    }
    wxString LoadDescription(int id) override
    {
        auto it = clips.find(id);
        return it == clips.end() ? wxString() : it->second->description;
    }
    MCContentDataPtr LoadQuickPasteClip(int64_t anchor, bool newer) override
    {
        MCContentDataPtr found;
        for (const auto& [id, clip] : clips)
            if (newer ? id > anchor && !found : id < anchor)
                found = clip;
        return found ? std::make_shared<MCContentData>(*found) : nullptr;
    }
    void ShowQuickPastePreview(const MCContentData& clip, int64_t step, bool samePoint) override
    {
        log += "preview(" + std::to_string(clip.id) + "," + std::to_string(step) + (samePoint ? ",same" : "") + ") ";
    }
    void StartDelayedPasteTimer() override { timer = true; }
    void StopDelayedPasteTimer() override { timer = false; }
    bool IsDelayedPasteTimerRunning() override { return timer; }
    void ReportClipboardWriteFailed() override { log += "NOT-PASTED "; }

    void AddText(int id, const wxString& text, int type = ClipTypeText)
    {
        auto clip = std::make_shared<MCContentData>();
        clip->AddTextFormat(text);
        if (type == ClipTypeRtf)
            clip->AddBytesFormat("{\\rtf1 x}", GetFormatIdFromName("Rich Text Format"));
        clip->id = id;
        clip->type = type;
        clip->description = text;
        clips[id] = clip;
    }
    void AddImage(int id)
    {
        auto clip = std::make_shared<MCContentData>();
        const char png[] = "\x89PNG";
        clip->AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("PNG"), png, 4));
        clip->id = id;
        clip->type = ClipTypeImage;
        clip->description = "Image";
        clips[id] = clip;
    }
    void AddFiles(int id, const wxString& description)
    {
        auto clip = std::make_shared<MCContentData>();
        clip->AddTextFormat("unused");
        clip->id = id;
        clip->type = ClipTypeFiles;
        clip->description = description;
        clips[id] = clip;
    }

    std::map<int, MCContentDataPtr> clips;
    MCContentDataBasePtr clipboard;
    std::vector<wxString> pasted;
    std::string log;
    wxString typed;
    int waited = 0;
    int modifierPolls = 0; // polls that still find a modifier down
    std::set<wxString> unwritable; // texts the clipboard refuses
    bool shift = false;
    bool winHeld = false;
    bool timer = false;
    bool targetReads = true;
    uint64_t reads = 0;
    std::function<void()> onRead; // runs inside the clipboard read
};

// The ids a paste highlights, once it went out.
HistoryPaster::Pasted Into(std::vector<int>& ids)
{
    return [&ids](const std::vector<int>& highlight) { ids = highlight; };
}

struct Fixture : ::testing::Test
{
    Fixture()
    {
        host.clipboard = MakeTextClip("before");
        for (int id = 1; id <= 3; ++id)
            host.AddText(id, wxString::Format("clip %d", id));
    }
    RecordingHost host;
    PasteOptions options;
    HistoryPaster paster{host, options};
};

using HistoryPasteTest = Fixture;

TEST_F(HistoryPasteTest, OneClipIsWrittenPastedAfterTheDelaysAndTheClipboardRestored)
{
    host.modifierPolls = 2;
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(2), false));
    EXPECT_EQ(host.log, "quiet count(paste) hide read target w15 w15 write(clip 2,m) kbd(target<=1200) PASTE w200 "
                        "tick write(before,m) listen ");
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 2"});
    EXPECT_EQ(GetClipText(*host.clipboard), "before");
}

TEST_F(HistoryPasteTest, OptionsChangeWhatIsRestoredAndWhetherTheWindowComesBack)
{
    options.restoreClipboard = false;
    options.hideWindowAfter = false;
    options.markerWhenPasting = false;
    options.pasteDelayMs = 0;
    paster.SetOptions(options);
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(1), false));
    EXPECT_EQ(host.log, "quiet count(paste) hide target write(clip 1) kbd(target<=1000) PASTE listen show ");
    EXPECT_EQ(GetClipText(*host.clipboard), "clip 1");

    // An empty clipboard before the paste keeps the pasted clip; keep-window
    // pastes neither hide nor show.
    host.log.clear();
    host.clipboard = std::make_shared<MCContentDataBase>();
    options.restoreClipboard = true;
    paster.SetOptions(options);
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(3), true));
    EXPECT_EQ(host.log, "quiet count(paste) read write(clip 3) kbd(active<=1000) PASTE listen ");
    EXPECT_EQ(GetClipText(*host.clipboard), "clip 3");
}

TEST_F(HistoryPasteTest, TheClipboardIsPutBackOnlyOnceTheTargetReadItOrAfterASecond)
{
    options.pasteDelayMs = 0;
    paster.SetOptions(options);
    host.targetReads = false;
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(2), false));
    EXPECT_EQ(host.waited, HistoryPaster::kTargetReadWaitMs);
    EXPECT_EQ(GetClipText(*host.clipboard), "before");
}

TEST_F(HistoryPasteTest, AClipThatCouldNotBeLoadedLeavesEverythingAlone)
{
    EXPECT_FALSE(paster.PasteClips(nullptr, false));
    EXPECT_FALSE(paster.PasteClips(std::make_shared<MCContentDataBase>(), false));
    std::vector<int> highlight;
    EXPECT_FALSE(paster.PasteSelection({}, 99, false, false, Into(highlight))); // deleted meanwhile
    EXPECT_EQ(host.log, "");
    EXPECT_TRUE(highlight.empty());
}

TEST_F(HistoryPasteTest, PlainTextOfAPictureIsNoPaste)
{
    host.AddImage(7);
    std::vector<int> highlight;
    EXPECT_FALSE(paster.PasteSelection({{7, ClipTypeImage}}, 7, false, true, Into(highlight)));
    EXPECT_EQ(host.log, "");
    EXPECT_TRUE(highlight.empty());
    EXPECT_EQ(GetClipText(*host.clipboard), "before");

    // Shift held turns a paste into plain text and is released first.
    host.AddText(8, "rich", ClipTypeRtf);
    host.shift = true;
    ASSERT_TRUE(paster.PasteSelection({{8, ClipTypeRtf}}, 8, false, false, Into(highlight)));
    EXPECT_EQ(host.log.substr(0, 8), "shiftup ");
    EXPECT_EQ(host.pasted, std::vector<wxString>{"rich"});
    EXPECT_EQ(highlight, std::vector<int>{8});
}

TEST_F(HistoryPasteTest, SeveralRowsArePastedAsOneTextOldestFirst)
{
    host.AddImage(4);
    host.AddFiles(5, "List of copied files:\n\n\n/tmp/a");
    // Newest at the top: the list shows 3, 5, 2, 4, 1.
    const std::vector<PasteRow> rows = {{3, 1}, {5, 4}, {2, 1}, {4, 5}, {1, 1}};
    std::vector<int> highlight;
    ASSERT_TRUE(paster.PasteSelection(rows, 3, true, false, Into(highlight)));
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 1\r\n\r\nclip 2\r\n\r\nclip 3"});
    EXPECT_EQ(highlight, (std::vector<int>{3, 5, 2, 4, 1}));

    // Oldest at the top: list order already is chronological.
    host.pasted.clear();
    ASSERT_TRUE(paster.PasteSelection({{1, 1}, {2, 1}, {3, 1}}, 3, false, false, {}));
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 1\r\n\r\nclip 2\r\n\r\nclip 3"});

    // Only pictures selected: nothing to paste.
    host.log.clear();
    EXPECT_FALSE(paster.PasteSelection({{4, 5}, {4, 5}}, 4, false, false, {}));
    EXPECT_EQ(host.log, "");
}

TEST_F(HistoryPasteTest, JoiningForMultiplePastingTakesFileListsWithCrLf)
{
    host.AddFiles(5, "List of copied files:\n\n\n/tmp/a\n/tmp/b");
    JoinOptions join;
    join.files = true;
    join.separator = "\t";
    EXPECT_EQ(JoinSelectedClipTexts({{1, 1}, {5, 4}, {42, 1}}, join, host),
              "clip 1\tList of copied files:\r\n\r\n\r\n/tmp/a\r\n/tmp/b");
    join.separator.clear();
    EXPECT_EQ(JoinSelectedClipTexts({{1, 1}, {2, 1}}, join, host), "clip 1clip 2");
}

TEST_F(HistoryPasteTest, StoredClipsOneByOneSkipMissingAndRefusedRows)
{
    options.restoreClipboard = false;
    options.pasteDelayMs = 0;
    paster.SetOptions(options);
    host.AddImage(4);
    MultiPasteControl control;
    control.isImages = false;
    control.separatorType = 0;
    // Row 9 was deleted meanwhile, row 4 is a picture the choices leave out.
    const std::vector<PasteRow> rows = {{1, 1}, {9, 1}, {4, 5}, {3, 1}};
    ASSERT_TRUE(paster.PasteClips(nullptr, false, &control, rows));
    EXPECT_EQ(host.pasted, (std::vector<wxString>{"clip 1", "clip 3"}));
    EXPECT_EQ(host.log, "quiet count(paste) hide target write(clip 1,m) kbd(target<=1000) PASTE enter w50 "
                        "write(clip 3,m) kbd(target<=1000) PASTE listen ");

    host.pasted.clear();
    host.log.clear();
    control.isReverse = true;
    control.separatorType = 3;
    control.separator = " | ";
    ASSERT_TRUE(paster.PasteClips(nullptr, false, &control, {{1, 1}, {2, 1}}));
    EXPECT_EQ(host.pasted, (std::vector<wxString>{"clip 2", " | ", "clip 1"}));

    // Rows left out at the end leave no separator behind the last clip.
    host.pasted.clear();
    host.log.clear();
    control = MultiPasteControl();
    control.isImages = false;
    control.separatorType = 1;
    ASSERT_TRUE(paster.PasteClips(nullptr, false, &control, {{1, 1}, {3, 1}, {4, 5}, {9, 1}}));
    EXPECT_EQ(host.pasted, (std::vector<wxString>{"clip 1", "clip 3"}));
    EXPECT_EQ(host.log, "quiet count(paste) hide target write(clip 1,m) kbd(target<=1000) PASTE enter w50 enter w50 "
                        "write(clip 3,m) kbd(target<=1000) PASTE listen ");
}

// A clip the clipboard refuses gets no keystroke (it would paste what the
// clipboard held before); the paste stops there and the host is told.
TEST_F(HistoryPasteTest, AFailedClipboardWriteSendsNoKeystrokeAndIsReported)
{
    host.unwritable = {"clip 2"};
    std::vector<int> highlight;
    EXPECT_FALSE(paster.PasteSelection({{2, 1}}, 2, false, false, Into(highlight)));
    EXPECT_TRUE(host.pasted.empty());
    EXPECT_EQ(host.log, "quiet count(paste) hide read target write-failed(clip 2) NOT-PASTED tick write(before,m) "
                        "listen ");
    EXPECT_TRUE(highlight.empty());
    EXPECT_EQ(GetClipText(*host.clipboard), "before");

    // One by one: nothing goes out after the clip that failed.
    options.pasteDelayMs = 0;
    paster.SetOptions(options);
    MultiPasteControl control;
    control.separatorType = 2;
    const std::vector<PasteRow> rows = {{1, 1}, {2, 1}, {3, 1}};
    for (const wxString& refused : {wxString("clip 2"), wxString(" | ")}) {
        SCOPED_TRACE(refused.utf8_string());
        if (refused == " | ") {
            control.separatorType = 3;
            control.separator = refused;
        }
        host.unwritable = {refused};
        host.pasted.clear();
        host.log.clear();
        EXPECT_FALSE(paster.PasteClips(nullptr, false, &control, rows));
        EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 1"});
        const size_t failed = host.log.find("write-failed(" + refused.utf8_string() + ") NOT-PASTED ");
        ASSERT_NE(failed, std::string::npos) << host.log;
        EXPECT_EQ(host.log.substr(failed), "write-failed(" + refused.utf8_string() + ") NOT-PASTED tick "
                                           "write(before,m) listen ");
        EXPECT_EQ(GetClipText(*host.clipboard), "before");
    }
}

// A modifier whose release never arrives holds a paste or a type in back
// for five seconds at most; then it goes on.
TEST_F(HistoryPasteTest, HeldModifiersAreWaitedForFiveSecondsAtMost)
{
    options.restoreClipboard = false;
    options.pasteDelayMs = 0;
    paster.SetOptions(options);

    host.modifierPolls = 1000000;
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(2), false));
    EXPECT_GE(host.waited, HistoryPaster::kModifierWaitMs);
    EXPECT_LT(host.waited, HistoryPaster::kModifierWaitMs + 50);
    EXPECT_TRUE(paster.ModifierWaitGaveUp());
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 2"});

    // Let go in time: waited for, not given up.
    host.modifierPolls = 2;
    host.waited = 0;
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(3), false));
    EXPECT_EQ(host.waited, 30);
    EXPECT_FALSE(paster.ModifierWaitGaveUp());

    host.modifierPolls = 1000000;
    host.waited = 0;
    ASSERT_TRUE(paster.TypeIn(1, ClipTypeText));
    EXPECT_EQ(host.typed, "clip 1");
    EXPECT_GE(host.waited, HistoryPaster::kModifierWaitMs);
    EXPECT_LT(host.waited, HistoryPaster::kModifierWaitMs + 50);
    EXPECT_TRUE(paster.ModifierWaitGaveUp());
}

TEST_F(HistoryPasteTest, CopyFollowsTheCaptureChoice)
{
    struct Case
    {
        int catchMode;
        const char* log;
    };
    const Case cases[] = {
        {0, "count(copy) skipdup write(clip 2) "},
        {1, "count(copy) write(clip 2) "},
        {2, "count(copy) quiet write(clip 2) listen "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catchMode);
        host.log.clear();
        options.catchDataCopied = c.catchMode;
        paster.SetOptions(options);
        std::vector<int> highlight;
        EXPECT_TRUE(paster.CopyItemToClipboard(2, {}, false, false, &highlight));
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(highlight, std::vector<int>{2});
    }
    host.AddImage(4);
    host.log.clear();
    EXPECT_FALSE(paster.CopyItemToClipboard(4, {}, false, true, nullptr));
    EXPECT_EQ(host.log, "count(copy) ");
    static int asserts;
    asserts = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString& msg) {
            asserts += msg == "cbData is empty";
        });
    EXPECT_FALSE(paster.CopyItemToClipboard(77, {}, false, false, nullptr)); // deleted meanwhile
    wxSetAssertHandler(previous);
    EXPECT_EQ(asserts, 1);
}

// The paste's waits as the event loop would run them: each is kept until
// the test lets it end; a new wait or a cancel drops the one pending.
class AsyncHost : public RecordingHost
{
public:
    void After(int ms, std::function<void()> next) override
    {
        Wait(ms);
        Hold(std::move(next));
    }
    void AfterKeyboard(bool pasteTarget, int maxMs, std::function<void()> next) override
    {
        WaitForKeyboard(pasteTarget, maxMs);
        Hold(std::move(next));
    }
    void AfterClipboardRead(uint64_t, int, std::function<void()> next) override
    {
        log += "readwait ";
        Hold(std::move(next));
    }
    void CancelWaits() override
    {
        if (pending)
            log += "cancel ";
        pending = nullptr;
    }
    // Ends waits until `until` holds or none is left.
    void Run(const std::function<bool()>& until = [] { return false; })
    {
        while (pending && !until()) {
            const std::function<void()> next = std::move(pending);
            pending = nullptr;
            next();
        }
    }
    std::function<void()> pending;

private:
    void Hold(std::function<void()> next)
    {
        EXPECT_FALSE(pending) << "one wait at a time";
        pending = std::move(next);
    }
};

// A huge text is still being made ready to serve after the write: the
// keystroke waits for it on the loop, so the target's read that it brings
// never waits inside a handler.
TEST(HistoryPasteAsync, TheKeystrokeWaitsUntilTheWrittenClipboardIsReady)
{
    struct ReadyHost : AsyncHost
    {
        void AfterClipboardReady(int maxMs, std::function<void()> next) override
        {
            log += "readywait ";
            bound = maxMs;
            After(0, std::move(next));
        }
        int bound = 0;
    } host;
    host.AddText(1, "clip 1");
    HistoryPaster paster(host, PasteOptions());
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(1), false, nullptr, {}, {}));
    host.Run([&] { return host.log.find("readywait") != std::string::npos; });
    EXPECT_LT(host.log.find("write(clip 1"), host.log.find("readywait")) << host.log;
    EXPECT_TRUE(host.pasted.empty()) << host.log;
    EXPECT_GT(host.bound, 0);
    host.Run();
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 1"});
    EXPECT_LT(host.log.find("readywait"), host.log.find("PASTE")) << host.log;
}

// Enter twice: the second paste comes while the first waits for its target
// to read. The first goes no further (its late wake-up does nothing), the
// second pastes, and what was on the clipboard before both is put back
// once, at the end.
TEST(HistoryPasteAsync, ASecondPasteDuringTheFirstsWaitEndsTheFirst)
{
    AsyncHost host;
    host.clipboard = MakeTextClip("before");
    host.targetReads = false;
    for (int id = 1; id <= 2; ++id)
        host.AddText(id, wxString::Format("clip %d", id));
    HistoryPaster paster(host, PasteOptions());

    std::vector<std::string> ends;
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(1), false, nullptr, {}, [&](bool ok) {
        ends.push_back(ok ? "first pasted" : "first not pasted");
    }));
    EXPECT_TRUE(paster.IsPasting());
    EXPECT_TRUE(host.pasted.empty()) << "the call returns before the keystroke";
    host.Run([&] { return host.log.find("readwait") != std::string::npos; });
    ASSERT_EQ(host.pasted, std::vector<wxString>{"clip 1"});
    const std::function<void()> stale = host.pending;
    ASSERT_TRUE(stale);

    ASSERT_TRUE(paster.PasteClips(host.LoadClip(2), false, nullptr, {}, [&](bool ok) {
        ends.push_back(ok ? "second pasted" : "second not pasted");
    }));
    EXPECT_EQ(ends, std::vector<std::string>{"first pasted"});
    host.Run();
    stale();
    host.Run();
    EXPECT_FALSE(paster.IsPasting());
    EXPECT_EQ(ends, (std::vector<std::string>{"first pasted", "second pasted"}));
    EXPECT_EQ(host.pasted, (std::vector<wxString>{"clip 1", "clip 2"}));
    EXPECT_EQ(GetClipText(*host.clipboard), "before");
    EXPECT_EQ(host.log, "quiet count(paste) hide read target write(clip 1,m) kbd(target<=1200) PASTE w200 readwait "
                        "cancel count(paste) hide target write(clip 2,m) kbd(target<=1200) PASTE w200 readwait "
                        "tick write(before,m) listen ");
}

// A tab closed while its paste waits: the clipboard is put back and the
// program-wide capture pause ends with it, or no copy would be captured
// again until a restart.
TEST(HistoryPasteAsync, APasterGoneMidPasteResumesCaptureAndPutsTheClipboardBack)
{
    AsyncHost host;
    host.clipboard = MakeTextClip("before");
    host.targetReads = false;
    host.AddText(1, "clip 1");
    {
        HistoryPaster paster(host, PasteOptions());
        ASSERT_TRUE(paster.PasteClips(host.LoadClip(1), false, nullptr, {}, [](bool) {}));
        host.Run([&] { return host.log.find("readwait") != std::string::npos; });
        ASSERT_EQ(host.pasted, std::vector<wxString>{"clip 1"});
    }
    EXPECT_EQ(GetClipText(*host.clipboard), "before");
    EXPECT_EQ(host.log.substr(host.log.find("readwait")), "readwait cancel tick write(before,m) listen ");
}

// Type in (of a clip or a snippet, one code for both) asks for the paste
// target and waits for held keys on the loop, one poll a wait, so the
// program goes on meanwhile; a key whose release never comes holds it back
// for the bound only; then it waits for the paste target's keyboard with the
// bound of a paste's keystroke; a paste chosen meanwhile wins.
TEST(HistoryPasteAsync, TypeInWaitsOnTheLoopForTheKeysAndTheTargetsKeyboard)
{
    AsyncHost host;
    host.AddText(1, "clip 1");
    HistoryPaster paster(host, PasteOptions());
    const std::string keyboardWait =
        "kbd(target<=" + std::to_string(HistoryPaster::KeyboardWaitBound(kDefaultPasteDelayMs)) + ") ";

    host.modifierPolls = 4;
    ASSERT_TRUE(paster.TypeInText("typed 1"));
    EXPECT_TRUE(host.typed.empty());
    EXPECT_TRUE(host.pending) << "the call returns with the wait on the loop";
    EXPECT_TRUE(paster.IsPasting());
    host.Run([&] { return host.modifierPolls == 0; });
    EXPECT_TRUE(host.typed.empty()) << "still held";
    host.Run([&] { return host.log.find("kbd(") != std::string::npos; });
    EXPECT_TRUE(host.typed.empty()) << "nothing typed before the target has the keyboard";
    EXPECT_EQ(host.log, "count(paste) hide target w15 w15 w15 w15 " + keyboardWait);
    host.Run();
    EXPECT_EQ(host.typed, "typed 1");
    EXPECT_FALSE(paster.ModifierWaitGaveUp());
    EXPECT_FALSE(paster.IsPasting());
    EXPECT_FALSE(host.pending);

    // Stuck: the loop's waits add up to the bound, then it goes on.
    host.modifierPolls = 1000000;
    host.waited = 0;
    ASSERT_TRUE(paster.TypeInText("stuck"));
    host.Run();
    EXPECT_EQ(host.typed, "stuck");
    EXPECT_TRUE(paster.ModifierWaitGaveUp());
    EXPECT_GE(host.waited, HistoryPaster::kModifierWaitMs);
    EXPECT_LT(host.waited, HistoryPaster::kModifierWaitMs + 50);

    // Nothing held: no poll, only the target's keyboard is waited for.
    host.modifierPolls = 0;
    host.log.clear();
    ASSERT_TRUE(paster.TypeInText("at once"));
    EXPECT_EQ(host.log, "count(paste) hide target " + keyboardWait);
    host.Run();
    EXPECT_EQ(host.typed, "at once");

    // A paste chosen during the wait ends it: what waited is never typed.
    host.modifierPolls = 1;
    ASSERT_TRUE(paster.TypeInText("dropped"));
    ASSERT_TRUE(host.pending);
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(1), true));
    host.Run();
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 1"});
    EXPECT_EQ(host.typed, "at once");

    // It ends a paste still waiting: the clipboard is put back, but the main
    // window that paste would show again stays hidden (it would take the keys).
    PasteOptions showAfter;
    showAfter.hideWindowAfter = false;
    paster.SetOptions(showAfter);
    host.clipboard = MakeTextClip("before");
    host.targetReads = false;
    ASSERT_TRUE(paster.PasteClips(host.LoadClip(1), false));
    host.Run([&] { return host.log.find("readwait") != std::string::npos; });
    host.log.clear();
    ASSERT_TRUE(paster.TypeInText("after the paste"));
    host.Run();
    EXPECT_EQ(host.typed, "after the paste");
    EXPECT_EQ(host.log, "cancel tick write(before,m) listen count(paste) hide target " + keyboardWait + "type show ");

    EXPECT_FALSE(paster.TypeInText(wxString()));
}

TEST(HistoryTypeIn, TextsAndTheirLimits)
{
    struct Case
    {
        wxString description;
        int type;
        std::optional<wxString> typed;
    };
    const Case cases[] = {
        {"", ClipTypeText, std::nullopt},
        {wxString(5000, 'x'), ClipTypeText, wxString(5000, 'x')},
        {wxString(5001, 'x'), ClipTypeText, std::nullopt},
        {"List of copied files:\n\n\n/a\n/b", ClipTypeFiles, wxString("/a\n/b")},
        {"no heading", ClipTypeFiles, wxString("no heading")},
        {"a\n\n\nb", ClipTypeText, wxString("a\n\n\nb")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.Left(30).utf8_string());
        EXPECT_EQ(TypeInTextFor(c.description, c.type), c.typed);
    }
}

TEST_F(HistoryPasteTest, TypeInTypesAndShowsTheWindowAgainWhenAsked)
{
    options.hideWindowAfter = false;
    paster.SetOptions(options);
    ASSERT_TRUE(paster.TypeIn(2, ClipTypeText));
    EXPECT_EQ(host.typed, "clip 2");
    EXPECT_EQ(host.log, "count(paste) hide target kbd(target<=" +
                            std::to_string(HistoryPaster::KeyboardWaitBound(options.pasteDelayMs)) + ") type show ");
    EXPECT_FALSE(paster.TypeIn(0, ClipTypeText));
}

// Every way a text leaves the program waits once for the window the keys go
// to, within one bound that grows with the user's paste delay; a delay raised
// above the default is waited in full first, typing included.
TEST_F(HistoryPasteTest, EveryWayOutWaitsOnceForTheKeyboardWithinTheBoundOfTheUsersDelay)
{
    struct Way
    {
        const char* what;
        std::function<void(HistoryPaster&, RecordingHost&)> go;
        const char* window; // where the keys go
        const char* keys;   // what goes out after the wait
    };
    const Way ways[] = {
        {"paste", [](HistoryPaster& p, RecordingHost& h) { p.PasteClips(h.LoadClip(2), false); }, "target", "PASTE"},
        {"multiple pasting", [](HistoryPaster& p, RecordingHost&) {
             p.PasteMultiple({{1, 1}, {3, 1}}, true, JoinOptions(), MultiPasteControl());
         }, "target", "PASTE"},
        {"Type in", [](HistoryPaster& p, RecordingHost&) { p.TypeIn(1, ClipTypeText); }, "target", "type"},
        {"a paste into the window in front (clip menu)",
         [](HistoryPaster& p, RecordingHost& h) { p.PasteClips(h.LoadClip(2), true); }, "active", "PASTE"},
        {"the plain-text hotkey", [](HistoryPaster& p, RecordingHost&) { p.PasteClipboardAsPlainText(); }, "active",
         "PASTE"},
        {"the quick paste's release", [](HistoryPaster& p, RecordingHost&) {
             p.ResetQuickPaste(3);
             p.QuickPaste(false, false, true);
             p.OnDelayedPasteTimer();
         }, "active", "PASTE"},
    };
    for (const int delay : {0, 200, 400, 1000}) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(w.what) + ", delay " + std::to_string(delay));
            host.log.clear();
            host.clipboard = MakeTextClip("before");
            options.pasteDelayMs = delay;
            paster.SetOptions(options);
            w.go(paster, host);
            const std::string full = delay > kDefaultPasteDelayMs ? "w" + std::to_string(delay) + " " : "";
            const std::string wait = std::string("kbd(") + w.window + "<=" + std::to_string(delay + 1000) + ") ";
            EXPECT_NE(host.log.find(full + wait + w.keys), std::string::npos) << host.log;
            EXPECT_EQ(host.log.find("kbd("), host.log.rfind("kbd(")) << "one wait\n" << host.log;
            if (full.empty()) {
                EXPECT_EQ(host.log.find("w" + std::to_string(delay) + " kbd("), std::string::npos) << host.log;
            }
        }
    }
}

// The release of the quick paste's keys: the keystroke waits on the loop
// for the window in front to hold the keyboard.
TEST(HistoryPasteAsync, TheQuickPastesKeystrokeWaitsForTheWindowInFront)
{
    AsyncHost host;
    for (int id = 1; id <= 2; ++id)
        host.AddText(id, wxString::Format("clip %d", id));
    HistoryPaster paster(host, PasteOptions());
    paster.ResetQuickPaste(2);
    paster.QuickPaste(false, false, true);
    paster.OnDelayedPasteTimer();
    EXPECT_TRUE(host.pasted.empty()) << host.log;
    ASSERT_TRUE(host.pending);
    EXPECT_NE(host.log.find("kbd(active<=1200) "), std::string::npos) << host.log;
    host.Run();
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 1"});
    EXPECT_FALSE(paster.IsPasting());
}

TEST_F(HistoryPasteTest, QuickPasteWalksBothWaysAndStopsAtTheEnds)
{
    paster.ResetQuickPaste(3);
    std::vector<std::string> previews;
    auto press = [&](bool newer) {
        host.log.clear();
        paster.QuickPaste(newer, false, true);
        const auto at = host.log.find("preview(");
        previews.push_back(at == std::string::npos ? "" : host.log.substr(at, host.log.find(')', at) - at + 1));
    };
    press(false);
    press(false);
    press(false); // at the oldest: clip 1 again
    press(true);
    press(true);
    press(true); // at the newest: clip 3 again, step 1
    EXPECT_EQ(previews, (std::vector<std::string>{"preview(2,2)", "preview(1,3,same)", "preview(1,3,same)",
                                                  "preview(2,2,same)", "preview(3,1,same)", "preview(3,1,same)"}));

    // Keys still held: nothing; released: the clip on the clipboard is pasted.
    host.winHeld = true;
    paster.OnDelayedPasteTimer();
    EXPECT_TRUE(host.timer);
    host.winHeld = false;
    paster.OnDelayedPasteTimer();
    EXPECT_FALSE(host.timer);
    EXPECT_EQ(host.pasted, std::vector<wxString>{"clip 3"});
}

TEST_F(HistoryPasteTest, QuickPastePlainOverAPictureWritesAndPastesNothing)
{
    host.AddImage(4);
    paster.ResetQuickPaste(5);
    paster.QuickPaste(false, true, true);
    EXPECT_EQ(paster.QuickPasteAnchor(), 4);
    EXPECT_EQ(host.log.find("write"), std::string::npos);
    paster.OnDelayedPasteTimer();
    EXPECT_TRUE(host.pasted.empty());
}

TEST_F(HistoryPasteTest, PlainPasteOfTheClipboard)
{
    host.clipboard = std::make_shared<MCContentDataBase>();
    host.clipboard->AddTextFormat("plain");
    host.clipboard->AddBytesFormat("{\\rtf1 plain}", GetFormatIdFromName("Rich Text Format"));
    paster.PasteClipboardAsPlainText();
    EXPECT_EQ(host.pasted, std::vector<wxString>{"plain"});
    EXPECT_EQ(host.log.find("hide"), std::string::npos);
    // No target of ours: the keys go to whichever window is active.
    EXPECT_NE(host.log.find("kbd(active<=1200) PASTE"), std::string::npos);

    // A picture on the clipboard has no plain text: nothing happens.
    host.log.clear();
    host.clipboard = host.LoadClip(1);
    host.clipboard->formats.clear();
    paster.PasteClipboardAsPlainText();
    EXPECT_EQ(host.log, "readplain ");
    EXPECT_FALSE(paster.IsPlainPasteRunning());
}

TEST_F(HistoryPasteTest, PlainPasteHotKeyAgainWhileTheClipboardIsReadIsIgnored)
{
    host.clipboard = MakeTextClip("plain");
    bool runningDuringRead = false;
    host.onRead = [this, &runningDuringRead] {
        runningDuringRead = paster.IsPlainPasteRunning();
        host.onRead = nullptr;
        paster.PasteClipboardAsPlainText();
    };
    paster.PasteClipboardAsPlainText();
    EXPECT_TRUE(runningDuringRead);
    EXPECT_EQ(host.pasted, std::vector<wxString>{"plain"});
    EXPECT_EQ(host.log.find("readplain "), host.log.rfind("readplain ")) << host.log;
    EXPECT_FALSE(paster.IsPlainPasteRunning());
}

} // namespace
