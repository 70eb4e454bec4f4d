// Registering the hotkey list against a desktop we control: grabs taken by
// others, conflicts, id reuse, and tap gestures with the wait for a third
// tap, on an injected tick.

#include "core/hotkeys/MyHotKeyControlWrapper.h"
#include "support/LogCapture.h"

#include <wx/log.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int LCtrl = 162, RShift = 161;

struct FakeSystem : HotkeySystem
{
    std::map<int, std::pair<unsigned, int>> grabs; // id -> (modifiers, key)
    std::set<std::pair<unsigned, int>> heldElsewhere;
    int registerCalls = 0;
    bool rawOn = false, rawFails = false;
    std::uint64_t foreground = 100;
    std::set<int> keysDown;

    bool RegisterHotkey(int id, unsigned modifiers, int key) override
    {
        ++registerCalls;
        EXPECT_FALSE(grabs.count(id)) << "id " << id << " reused while registered";
        if (heldElsewhere.count({modifiers, key}))
            return false;
        for (const auto& [other, combo] : grabs) {
            if (combo == std::make_pair(modifiers, key))
                return false;
        }
        grabs[id] = {modifiers, key};
        return true;
    }
    void UnregisterHotkey(int id) override { EXPECT_EQ(grabs.erase(id), 1u) << id; }
    bool SetRawKeys(bool on) override
    {
        if (on && rawFails)
            return false;
        rawOn = on;
        return true;
    }
    std::uint64_t ForegroundWindow() override { return foreground; }
    bool IsKeyDown(int key) override { return keysDown.count(key) != 0; }
};

class Wrapper : public ::testing::Test
{
protected:

    // The tap's press and release; what each step answered.
    std::vector<HotkeyTapResult> TapAt(int key, std::uint32_t t)
    {
        return {wrapper.OnRawKey(key, true, t), wrapper.OnRawKey(key, false, t + 50)};
    }

    FakeSystem system;
    MyHotKeyControlWrapper wrapper{system};
    testsupport::LogCapture log;
};

WindowsHotKey Combo(int modifiers, int key) { return {std::uint16_t(key), std::uint16_t(modifiers), 0, 0}; }
WindowsHotKey Tap(int key, int count, int held = 0) { return {std::uint16_t(key), 0, count, std::uint16_t(held)}; }

} // namespace

TEST_F(Wrapper, StartUpRegistersWhatItCanAndReportsTheRest)
{
    system.heldElsewhere.insert({6, 38});
    std::vector<wxString> shown;
    wrapper.SetProblemReporter([&](const wxString& text) { shown.push_back(text); });
    CHotkeList list = ParseHotkeyList("1,2,68;2,6,38;3,6,40;4,2,68;");
    ASSERT_TRUE(wrapper.Configure(list, true, list));
    EXPECT_EQ(system.grabs.size(), 2u);
    ASSERT_EQ(log.Errors().size(), 2u);
    // The user is told what the log says, and nothing points at a settings
    // window.
    EXPECT_EQ(shown, log.Errors());
    for (const wxString& text : shown)
        EXPECT_FALSE(text.Contains("Options")) << text;
    EXPECT_EQ(log.Errors()[0], "Unable to register the hotkey combination: Ctrl + Shift + Up\n"
                             "Another program is probably using it.");
    EXPECT_EQ(log.Errors()[1], "The hotkey conflicts with another Kestrivon hotkey: Ctrl + D");

    for (const auto& [id, combo] : system.grabs) {
        int action = wrapper.GetActionForId(id);
        EXPECT_EQ(combo, (action == 1 ? std::make_pair(2u, 68) : std::make_pair(6u, 40))) << action;
    }
    EXPECT_EQ(wrapper.GetActionForId(0), 0);
    EXPECT_EQ(wrapper.GetActionForId(999), 0);
    EXPECT_FALSE(system.rawOn);
}

TEST_F(Wrapper, EditedListIsAllOrNothing)
{
    CHotkeList stored = ParseHotkeyList(kDefaultHotkeyList);
    ASSERT_TRUE(wrapper.Configure(stored, true, stored));
    auto before = system.grabs;

    // Two actions on one combination: refused before anything is touched.
    CHotkeList dup = stored;
    SetHotkey(dup, 4, Combo(2, 68));
    EXPECT_FALSE(wrapper.Configure(dup, false, stored));
    EXPECT_EQ(log.Errors().back(), "The hotkey conflicts with another Kestrivon hotkey: Ctrl + D");
    EXPECT_EQ(system.grabs, before);

    // A combination another program holds: the new grabs of this call are
    // given back, the old ones stay.
    CHotkeList edited = stored;
    SetHotkey(edited, 4, Combo(2 | 4, 'V'));
    SetHotkey(edited, 5, Combo(2 | 4, 'C'));
    system.heldElsewhere.insert({6, 'C'});
    log.Clear();
    EXPECT_FALSE(wrapper.Configure(edited, false, stored));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].StartsWith("Unable to register the hotkey combination: Ctrl + Shift + C\n"));
    EXPECT_EQ(system.grabs, before);
    EXPECT_EQ(wrapper.GetActionForId(system.grabs.begin()->first), 1);

    // An unchanged hotkey that cannot be had is passed over silently.
    system.heldElsewhere.clear();
    system.heldElsewhere.insert({2, 'Q'});
    CHotkeList storedWithQ = stored;
    SetHotkey(storedWithQ, 7, Combo(2, 'Q'));
    CHotkeList editedWithQ = storedWithQ;
    SetHotkey(editedWithQ, 4, Combo(2 | 4, 'V'));
    log.Clear();
    EXPECT_TRUE(wrapper.Configure(editedWithQ, false, storedWithQ));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(system.grabs.size(), 4u);
    EXPECT_EQ(wrapper.FindAction(Combo(2 | 4, 'V')), 4);
    EXPECT_EQ(wrapper.FindAction(Combo(2, 'Q')), 0);
}

TEST_F(Wrapper, IdsAreReusedAndWrapAround)
{
    CHotkeList list = ParseHotkeyList(kDefaultHotkeyList);
    ASSERT_TRUE(wrapper.Configure(list, true, list));
    auto first = system.grabs;
    int calls = system.registerCalls;
    ASSERT_TRUE(wrapper.Configure(list, false, list));
    EXPECT_EQ(system.grabs, first);
    EXPECT_EQ(system.registerCalls, calls);

    // Changing one hotkey again and again walks the ids up to 0xBFFF and
    // back to 1, never onto an id in use.
    std::set<int> seen;
    for (int i = 0; i < MyHotKeyControlWrapper::kMaxRegistrationId + 10; ++i) {
        CHotkeList edited = list;
        SetHotkey(edited, 4, Combo(2, 'A' + i % 2));
        ASSERT_TRUE(wrapper.Configure(edited, false, list));
        int id = wrapper.Registrations().at(4).second;
        ASSERT_GE(id, 1);
        ASSERT_LE(id, MyHotKeyControlWrapper::kMaxRegistrationId);
        seen.insert(id);
        ASSERT_EQ(system.grabs.size(), 4u);
    }
    for (const auto& [id, combo] : first)
        EXPECT_FALSE(seen.count(id)) << id;

    wrapper.UnregisterAll();
    EXPECT_TRUE(system.grabs.empty());
    EXPECT_EQ(wrapper.GetActionForId(first.begin()->first), 0);
}

TEST_F(Wrapper, DoubleTapFiresOnTheSecondRelease)
{
    CHotkeList list;
    SetHotkey(list, 6, Tap(LCtrl, 2));
    SetHotkey(list, 1, Tap(LCtrl, 2, RShift));
    ASSERT_TRUE(wrapper.Configure(list, true, list));
    EXPECT_TRUE(system.rawOn);
    EXPECT_EQ(TapAt(LCtrl, 1000), (std::vector<HotkeyTapResult>{{}, {}}));
    EXPECT_EQ(TapAt(LCtrl, 1200), (std::vector<HotkeyTapResult>{{}, {6, LCtrl, 0}}));

    system.keysDown.insert(RShift); // what the keyboard says when asked
    wrapper.OnRawKey(RShift, true, 3000);
    TapAt(LCtrl, 3100);
    EXPECT_EQ(TapAt(LCtrl, 3300).back(), (HotkeyTapResult{1, LCtrl, 0}));

    // No tap left: raw keys are given back.
    ASSERT_TRUE(wrapper.Configure(ParseHotkeyList(kDefaultHotkeyList), true, list));
    EXPECT_FALSE(system.rawOn);
    EXPECT_EQ(wrapper.OnRawKey(LCtrl, true, 5000), HotkeyTapResult{});
}

TEST_F(Wrapper, DoubleTapWaitsWhenATripleTapIsRegistered)
{
    CHotkeList list;
    SetHotkey(list, 6, Tap(LCtrl, 2));
    SetHotkey(list, 7, Tap(LCtrl, 3));
    ASSERT_TRUE(wrapper.Configure(list, true, list));

    // No third tap: the double tap fires 501 ms after the second release.
    TapAt(LCtrl, 1000);
    EXPECT_EQ(TapAt(LCtrl, 1200).back(), (HotkeyTapResult{0, 0, 501}));
    EXPECT_TRUE(wrapper.HasPendingDoubleTap());
    EXPECT_EQ(wrapper.OnTapTimeout(1450), (HotkeyTapResult{0, 0, 301}));
    EXPECT_EQ(wrapper.OnTapTimeout(1751), (HotkeyTapResult{6, LCtrl, 0}));
    EXPECT_FALSE(wrapper.HasPendingDoubleTap());
    EXPECT_EQ(wrapper.OnTapTimeout(1800), HotkeyTapResult{});

    // A third tap in time: only the triple tap fires; while its key is
    // down the wait counts from the press.
    TapAt(LCtrl, 3000);
    TapAt(LCtrl, 3200);
    EXPECT_EQ(wrapper.OnRawKey(LCtrl, true, 3400), (HotkeyTapResult{0, 0, 501}));
    EXPECT_EQ(wrapper.OnTapTimeout(3600), (HotkeyTapResult{0, 0, 301}));
    EXPECT_EQ(wrapper.OnRawKey(LCtrl, false, 3650), (HotkeyTapResult{7, LCtrl, 0}));
    EXPECT_FALSE(wrapper.HasPendingDoubleTap());

    // Another key during the wait fires the double tap at once.
    TapAt(LCtrl, 5000);
    TapAt(LCtrl, 5200);
    EXPECT_EQ(wrapper.OnRawKey('A', true, 5300), (HotkeyTapResult{6, LCtrl, 0}));
    wrapper.OnRawKey('A', false, 5310);

    // Another window in front during the wait: dropped, nothing fires.
    TapAt(LCtrl, 7000);
    TapAt(LCtrl, 7200);
    system.foreground = 200;
    EXPECT_EQ(wrapper.OnTapTimeout(7751), HotkeyTapResult{});
    EXPECT_FALSE(wrapper.HasPendingDoubleTap());

    // A keyboard went away during the wait.
    TapAt(LCtrl, 9000);
    TapAt(LCtrl, 9200);
    wrapper.ResetTapState();
    EXPECT_EQ(wrapper.OnTapTimeout(9751), HotkeyTapResult{});
}

TEST_F(Wrapper, TapRegistrationFailsWithoutRawKeys)
{
    system.rawFails = true;
    CHotkeList stored = ParseHotkeyList(kDefaultHotkeyList);
    ASSERT_TRUE(wrapper.Configure(stored, true, stored));
    CHotkeList edited = stored;
    SetHotkey(edited, 6, Tap(LCtrl, 2));
    EXPECT_FALSE(wrapper.Configure(edited, false, stored));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].Contains(wxString::FromUTF8("Left Ctrl \u00d7 2"))) << log.Errors()[0];
    EXPECT_EQ(system.grabs.size(), 3u);
}

namespace {
struct FakeCapture : HotkeyCaptureTarget
{
    bool capturing = true;
    TapDetector detector;
    std::vector<WindowsHotKey> captured;
    bool IsCapturingTaps() override { return capturing; }
    TapDetector& CaptureDetector() override { return detector; }
    void OnCapturedTap(const WindowsHotKey& hotkey) override { captured.push_back(hotkey); }
};
} // namespace

TEST_F(Wrapper, NothingFiresWhileAHotkeyIsEdited)
{
    CHotkeList list = ParseHotkeyList("1,2,68;6,0,0,162,2,0;");
    ASSERT_TRUE(wrapper.Configure(list, true, list));
    int id = wrapper.Registrations().at(1).second;
    FakeCapture capture;
    wrapper.SetCaptureControl(&capture);
    EXPECT_EQ(wrapper.GetActionForId(id), 0);
    TapAt(LCtrl, 1000);
    EXPECT_EQ(TapAt(LCtrl, 1200).back(), HotkeyTapResult{});
    EXPECT_EQ(capture.captured, std::vector<WindowsHotKey>{Tap(LCtrl, 2)});

    capture.capturing = false; // the dialog is not in front
    TapAt(LCtrl, 3000);
    TapAt(LCtrl, 3200);
    EXPECT_EQ(capture.captured.size(), 1u);

    wrapper.Reset();
    EXPECT_EQ(wrapper.CaptureControl(), nullptr);
    EXPECT_EQ(wrapper.GetActionForId(id), 1);
    TapAt(LCtrl, 5000);
    EXPECT_EQ(TapAt(LCtrl, 5200).back(), (HotkeyTapResult{6, LCtrl, 0}));
}

// While a hotkey editor has the keyboard the combinations are let go (taps
// are not grabs); taken back after, with ids that still name their actions.
// One that another program took meanwhile is reported.
TEST_F(Wrapper, GrabsAreLetGoWhileAnEditorHasTheKeyboard)
{
    std::vector<wxString> shown;
    wrapper.SetProblemReporter([&](const wxString& text) { shown.push_back(text); });
    CHotkeList list = ParseHotkeyList("1,2,68;3,6,40;6,0,0,162,2,0;");
    ASSERT_TRUE(wrapper.Configure(list, true, list));
    const auto before = system.grabs;
    ASSERT_EQ(before.size(), 2u);

    wrapper.SuspendGrabs(true);
    EXPECT_TRUE(system.grabs.empty());
    EXPECT_TRUE(wrapper.GrabsSuspended());
    wrapper.SuspendGrabs(true); // no second release
    system.heldElsewhere.insert({6, 40});
    wrapper.SuspendGrabs(false);
    EXPECT_FALSE(wrapper.GrabsSuspended());
    ASSERT_EQ(system.grabs.size(), 1u);
    const auto& [id, combo] = *system.grabs.begin();
    EXPECT_EQ(combo, std::make_pair(2u, 68));
    EXPECT_EQ(wrapper.GetActionForId(id), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Unable to register the hotkey combination: Ctrl + Shift + Down\n"
                        "Another program is probably using it.");
    // The lost one is not given back again: the fake would object.
    wrapper.UnregisterAll();
    EXPECT_TRUE(system.grabs.empty());
}
