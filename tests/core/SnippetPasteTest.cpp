// A snippet paste through the history engine behind the snippet guard: no
// keystroke after a failed clipboard write, a bounded wait for held
// modifiers, the kept clipboard put back only after the target read; and
// what Type in types for each kind of item.

#include "core/clips/ClipData.h"
#include "core/snippets/SNDataProvider.h"
#include "core/snippets/SnippetMacros.h"
#include "core/snippets/SnippetPaste.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

// A desktop whose clock moves only when the engine waits.
class FakeDesktop : public PasteHost
{
public:
    // Stands in for the clipboard write. The failing branch returns before `clipboard` is touched,
    // so the earlier text stays there and only the log shows the attempt. Log entries end in a
    // space, which lets a test look for a sequence such as "write(hello) ready ".
    bool WriteClip(const MCContentDataBase& clip, bool) override
    {
        if (failWrites) {
            log += "write-failed ";
            return false;
        }
        clipboard = GetClipText(clip);
        log += "write(" + clipboard.utf8_string() + ") ";
        return true;
    }
    // Builds a new clip from the current text, so what the engine keeps here and writes back later
    // is compared as plain text.
    MCContentDataBasePtr ReadClipboard(bool) override { return MakeTextClip(clipboard); }
    uint64_t ClipboardReadsServed() override { return reads; }
    void BeginUncapturedWrite() override {}
    void EndUncapturedWrite(bool) override {}
    void MarkOwnWrite() override {}
    void SkipDuplicateTestOnce() override {}
    void SendPasteKeystroke() override
    {
        log += "PASTE ";
        // Records the clipboard as it is at the moment of the keystroke. If the kept text were put
        // back too early, "kept" would show up here instead of the snippet.
        pasted.push_back(clipboard);
        // The target reads the clipboard a little later, from our loop.
        readAt = clock.SteadyMs() + 40;
    }
    void SendKeyPress(Key) override {}
    bool ModifiersDown(bool) override { return modifiersStuck; }
    bool ShiftDown() override { return false; }
    void ReleaseShift() override {}
    // Calls done before returning, so no step is left pending when the caller goes on.
    void TypeText(const wxString& text, std::function<void()> done) override
    {
        typed = text;
        done();
    }
    // Time passes here and nowhere else in this class. A keystroke at 1000 sets readAt to 1040:
    // after Wait(25) the clock is at 1025 and nothing happens, after another Wait(25) it is at
    // 1050 and one read is counted. Setting readAt back to -1 keeps later waits from counting the
    // same read again.
    void Wait(int ms) override
    {
        clock.Advance(ms);
        if (readAt >= 0 && clock.SteadyMs() >= readAt) {
            ++reads;
            readAt = -1;
        }
    }
    void WaitForKeyboard(bool, int) override {}
    void SafeYield() override {}
    // Runs the next step at once, but logs its own entry first, so the log shows whether the
    // keystroke came after this stage.
    void AfterClipboardReady(int, std::function<void()> next) override
    {
        log += "ready ";
        next();
    }
    void HideMainWindow() override { log += "hide "; }
    void ShowMainWindow() override { log += "show "; }
    void HidePreview() override {}
    void ActivatePasteTarget() override {}
    void CountCopyOrPaste(bool) override {}
    bool IsForegroundAppExcluded() override { return false; }
    MCContentDataBasePtr LoadClip(int) override { return nullptr; }
    wxString LoadDescription(int) override { return {}; }
    MCContentDataPtr LoadQuickPasteClip(int64_t, bool) override { return nullptr; }
    void ShowQuickPastePreview(const MCContentData&, int64_t, bool) override {}
    void StartDelayedPasteTimer() override {}
    void StopDelayedPasteTimer() override {}
    bool IsDelayedPasteTimerRunning() override { return false; }

    // Starts at 0, so SteadyMs() read after a paste is the total time the engine has waited.
    TestClock clock{0};
    int64_t readAt = -1;
    uint64_t reads = 0;
    bool failWrites = false;
    // Nothing in this class clears the flag during a wait, so a wait for released modifiers can
    // end only by its time limit.
    bool modifiersStuck = false;
    wxString clipboard = "kept";
    std::vector<wxString> pasted;
    wxString typed;
    std::string log;
};

// Members are built in the order they are declared: the guard refers to the desktop and its clock,
// and the paster refers to the guard. Keep that order when adding members.
struct Rig
{
    FakeDesktop desktop;
    GuardedPasteHost guard{desktop, desktop.clock};
    HistoryPaster paster{guard, PasteOptions{}};
    bool Paste(const wxString& text, bool fromMenu = false)
    {
        // Announces the paste to the guard before the engine runs. A test may call Paste twice on
        // one Rig and expects the second to start without the first one's withheld keystroke.
        guard.BeginPaste();
        return paster.PasteClips(MakeTextClip(text), fromMenu);
    }
};

TEST(SnippetPaste, TheTextIsPastedAndTheKeptClipboardComesBackAfterTheTargetRead)
{
    Rig rig;
    EXPECT_TRUE(rig.Paste("hello"));
    EXPECT_EQ(rig.desktop.pasted, std::vector<wxString>{"hello"});
    // The read falls due 40 ms after the keystroke and is counted inside Wait. An engine that
    // restored the clipboard without waiting would leave this at 0.
    EXPECT_EQ(rig.desktop.reads, 1u) << "the target had read before the restore";
    EXPECT_EQ(rig.desktop.clipboard, "kept");
    // Position 0 means that hiding the window is the very first logged action, ahead of the
    // clipboard write.
    EXPECT_EQ(rig.desktop.log.find("hide "), 0u);
    // The keystroke waits until the written text can be served at once.
    EXPECT_LT(rig.desktop.log.find("write(hello) ready "), rig.desktop.log.find("PASTE")) << rig.desktop.log;
}

TEST(SnippetPaste, AFailedWriteSendsNoKeystroke)
{
    Rig rig;
    rig.desktop.failWrites = true;
    rig.Paste("hello");
    EXPECT_TRUE(rig.desktop.pasted.empty()) << rig.desktop.log;
    EXPECT_TRUE(rig.guard.KeystrokeWithheld());

    // The same Rig is used again on purpose: the guard must drop the state of the failed paste by
    // itself.
    rig.desktop.failWrites = false;
    rig.Paste("again");
    EXPECT_EQ(rig.desktop.pasted, std::vector<wxString>{"again"}) << "the next paste is not held back";
    EXPECT_FALSE(rig.guard.KeystrokeWithheld());
}

TEST(SnippetPaste, HeldModifiersAreWaitedForFiveSecondsAtMost)
{
    Rig rig;
    rig.desktop.modifiersStuck = true;
    rig.Paste("hello");
    // The modifiers are never released, so the guard has to give up, and the paste still goes out
    // afterwards. The upper bound on the clock leaves room for the engine's other waits, such as
    // the one for the target's read.
    EXPECT_TRUE(rig.guard.ModifierWaitGaveUp());
    EXPECT_GE(rig.desktop.clock.SteadyMs(), GuardedPasteHost::kModifierWaitMs);
    EXPECT_LT(rig.desktop.clock.SteadyMs(), GuardedPasteHost::kModifierWaitMs + 5000);
    EXPECT_EQ(rig.desktop.pasted, std::vector<wxString>{"hello"});
}

// Builds the block of a CF_HDROP format: a 20-byte header, then the names in UTF-16, each closed
// by a zero character. One name "a" gives 20 + 2 + 2 + 2 = 26 bytes, the last two being the end of
// the list.
std::vector<std::uint8_t> DropFiles(const std::vector<std::u16string>& names)
{
    std::vector<std::uint8_t> block(20, 0);
    block[0] = 20;  // offset of the list
    block[16] = 1;  // wide names
    for (const auto& n : names) {
        for (char16_t c : n) {
            // The low byte goes first, as the format is little-endian: 'a' becomes 61 00.
            block.push_back(std::uint8_t(c & 0xff));
            block.push_back(std::uint8_t(c >> 8));
        }
        block.push_back(0);
        block.push_back(0);
    }
    // An empty name ends the list. Without it a reader would find no end after the last name.
    block.push_back(0);
    block.push_back(0);
    return block;
}

TEST(SnippetPaste, TheProgramsGuardCountsOnTheMonotonicClock)
{
    // The wall clock may jump; the bound must follow the clock that cannot.
    const auto steady = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
    // The guard's value is taken between two direct readings, so it must lie within them. Equal
    // values are allowed, since all three may fall in the same millisecond.
    const int64_t before = steady();
    const int64_t guard = SystemClock().SteadyMs();
    const int64_t after = steady();
    EXPECT_GE(guard, before);
    EXPECT_LE(guard, after);
}

TEST(SnippetPaste, TypeInTextByKindOfItem)
{
    MacroEnvironment env = MacroEnvironment::Process();
    env.random = [] { return 0; };

    SNDataText text;
    text.data = "n={{RANDOM 5, 5}}";
    EXPECT_EQ(SnippetTypeInText(text, env), std::optional<wxString>("n=5"));

    SNDataRTF rich;
    // The typed text comes from the description, with its macros expanded; the RTF source must not
    // appear in the result.
    rich.data = "{\\rtf1 ignored}";
    rich.description = "plain {{REMARK gone}}text";
    EXPECT_EQ(SnippetTypeInText(rich, env), std::optional<wxString>("plain text"));

    SNDataFolder folder;
    EXPECT_FALSE(SnippetTypeInText(folder, env).has_value());
    // An empty text yields no value at all, not an empty string, just like a folder.
    SNDataText empty;
    EXPECT_FALSE(SnippetTypeInText(empty, env).has_value());

    // A file list: every name in full, however long.
    const std::u16string longName = u"/home/user/" + std::u16string(3000, u'n');
    const auto block = DropFiles({u"/tmp/a.txt", longName});
    SNDataClip files;
    files.clip->AddFormat(std::make_shared<MCFormatData>(CF_HDROP, block.data(), block.size()));
    const auto typed = SnippetTypeInText(files, env);
    ASSERT_TRUE(typed.has_value());
    EXPECT_TRUE(typed->StartsWith("/tmp/a.txt\n/home/user/nnn"));
    // 10 characters of the first name, one line feed and 3011 of the second make 3022, so no line
    // feed follows the last name.
    EXPECT_EQ(typed->length(), 10 + 1 + longName.size());

    // A short block is refused, not read past its end.
    SNDataClip broken;
    // 30 bytes leave 10 after the header, which is "/tmp/" without a closing zero. A reader that
    // trusted the format to be complete would run off the block here.
    broken.clip->AddFormat(std::make_shared<MCFormatData>(CF_HDROP, block.data(), 30));
    EXPECT_FALSE(SnippetTypeInText(broken, env).has_value());

    // With both formats in the clip the text wins, and the file list is used only when there is no
    // text.
    SNDataClip withText;
    withText.clip->AddTextFormat("clip text");
    withText.clip->AddFormat(std::make_shared<MCFormatData>(CF_HDROP, block.data(), block.size()));
    EXPECT_EQ(SnippetTypeInText(withText, env), std::optional<wxString>("clip text"));
}

TEST(SnippetPaste, ATextWhoseMacrosGrowPastTheLimitGivesNothing)
{
    MacroEnvironment env = MacroEnvironment::Process();
    // Each macro adds a quarter of the limit plus one character. Four of them already pass the
    // limit, even if the division rounds down: the remainder lost is at most 3, and 4 are added.
    env.clipboardText = [] { return wxString(kMacroOutputLimit / 4 + 1, 'x'); };
    SNDataText big;
    big.data = "{{CLIPTEXT}}{{CLIPTEXT}}{{CLIPTEXT}}{{CLIPTEXT}}{{CLIPTEXT}}";
    EXPECT_FALSE(SnippetTypeInText(big, env).has_value());
    EXPECT_EQ(big.GetMCContentDataBase(env), nullptr) << "nothing to paste or copy";
    SNDataText small;
    small.data = "{{CLIPTEXT}}";
    // The same environment now supplies a short text, so the null clip above is due to the size
    // and not to the environment.
    env.clipboardText = [] { return wxString("ok"); };
    const auto clip = small.GetMCContentDataBase(env);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(GetClipText(*clip), "ok");
}

} // namespace
