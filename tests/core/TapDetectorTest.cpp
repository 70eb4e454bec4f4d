// Tap gestures from key events on an injected tick.

#include "core/hotkeys/TapDetector.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Left and right keys have separate codes, so a tap of left Ctrl followed by one of right Ctrl is
// not a double tap.
constexpr int LShift = 160, RShift = 161, LCtrl = 162, RCtrl = 163, LAlt = 164, RAlt = 165;

struct Ev
{
    int key;
    bool down;
    // Milliseconds in 32 bits, as the detector receives them; the value may wrap around to 0.
    std::uint32_t t;
};

// The gestures the events yield, in order.
std::vector<WindowsHotKey> Feed(TapDetector& d, const std::vector<Ev>& events)
{
    // The detector keeps its state between calls, so a test can feed a sequence in pieces and look
    // at the detector in between. Events that complete no gesture add nothing.
    std::vector<WindowsHotKey> out;
    for (const Ev& e : events) {
        if (auto g = d.OnKey(e.key, e.down, e.t))
            out.push_back(*g);
    }
    return out;
}

// A tap of `key` from t to t + len.
std::vector<Ev> TapAt(int key, std::uint32_t t, std::uint32_t len = 60)
{
    // With the default length a tap at 1000 is released at 1060, and the pause before the next tap
    // runs from there.
    return {{key, true, t}, {key, false, t + len}};
}

std::vector<Ev> Join(std::initializer_list<std::vector<Ev>> parts)
{
    // The parts are strung together as given and not sorted by time, so they have to be listed in
    // the order in which the events should arrive.
    std::vector<Ev> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A held value of 0 means that no other key was down. The casts are needed because braces do not
// accept narrowing an int variable to 16 bits.
WindowsHotKey G(int key, int count, int held = 0) { return {std::uint16_t(key), 0, count, std::uint16_t(held)}; }

} // namespace

TEST(TapDetector, TimingTable)
{
    struct Case
    {
        const char* name;
        std::vector<Ev> events;
        std::vector<WindowsHotKey> expected;
    };
    // Pauses run from release to next press: 1060 to 1560 is exactly 500 and counts, 1561 is one
    // too many. A tap that comes too late starts a new series, so taps at 2000 and 2200 still make
    // a double tap after the one at 1000. Across the wrap, the release at 0xFFFFFF3C and the press
    // at 0x40 are 260 ms apart in unsigned arithmetic. By the same arithmetic, a press at 4000
    // after a release at 5060 looks like a huge pause.
    const Case cases[] = {
        {"double tap", Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 1200)}), {G(LCtrl, 2)}},
        {"triple tap yields double then triple",
         Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 1200), TapAt(LCtrl, 1400)}),
         {G(LCtrl, 2), G(LCtrl, 3)}},
        {"fourth and fifth taps yield nothing",
         Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 1100), TapAt(LCtrl, 1200), TapAt(LCtrl, 1300), TapAt(LCtrl, 1400)}),
         {G(LCtrl, 2), G(LCtrl, 3)}},
        {"pause of exactly 500 ms still counts", Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 1560)}), {G(LCtrl, 2)}},
        {"pause over 500 ms starts again", Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 1561)}), {}},
        {"after a long pause two more taps count", Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 2000), TapAt(LCtrl, 2200)}),
         {G(LCtrl, 2)}},
        {"press of 500 ms is a tap", Join({TapAt(LCtrl, 1000, 500), TapAt(LCtrl, 1600)}), {G(LCtrl, 2)}},
        {"press over 500 ms is no tap", Join({TapAt(LCtrl, 1000, 501), TapAt(LCtrl, 1600)}), {}},
        {"left and right differ", Join({TapAt(LCtrl, 1000), TapAt(RCtrl, 1200)}), {}},
        {"right alt double tap", Join({TapAt(RAlt, 1000), TapAt(RAlt, 1200)}), {G(RAlt, 2)}},
        {"letter between the taps", Join({TapAt(LCtrl, 1000), TapAt('A', 1100), TapAt(LCtrl, 1200)}), {}},
        {"ctrl with a letter", Join({{{LCtrl, true, 1000}, {'C', true, 1010}, {'C', false, 1020}, {LCtrl, false, 1030}},
                                     TapAt(LCtrl, 1200)}),
         {}},
        {"held right shift", Join({{{RShift, true, 900}}, TapAt(LCtrl, 1000), TapAt(LCtrl, 1200), {{RShift, false, 1300}}}),
         {G(LCtrl, 2, RShift)}},
        {"held key released in between",
         Join({{{RShift, true, 900}}, TapAt(LCtrl, 1000), {{RShift, false, 1100}, {RShift, true, 1150}},
               TapAt(LCtrl, 1200)}),
         {}},
        {"held key pressed only for the second tap",
         Join({TapAt(LCtrl, 1000), {{RShift, true, 1150}}, TapAt(LCtrl, 1200)}), {}},
        {"two keys held", Join({{{RShift, true, 900}, {LAlt, true, 900}}, TapAt(LCtrl, 1000), TapAt(LCtrl, 1200)}), {}},
        {"held letter", Join({{{'A', true, 900}}, TapAt(LCtrl, 1000), TapAt(LCtrl, 1200)}), {}},
        {"auto-repeat of the tapped key",
         {{LCtrl, true, 1000}, {LCtrl, true, 1030}, {LCtrl, false, 1060}, {LCtrl, true, 1200}, {LCtrl, true, 1230},
          {LCtrl, false, 1260}},
         {G(LCtrl, 2)}},
        {"tick wraps around", Join({TapAt(LShift, 0xFFFFFF00u), TapAt(LShift, 0x40)}), {G(LShift, 2)}},
        {"earlier time counts as a long interval", Join({TapAt(LCtrl, 5000), TapAt(LCtrl, 4000)}), {}},
        {"keys outside 1 to 254 are ignored", Join({TapAt(LCtrl, 1000), TapAt(0, 1100), TapAt(300, 1150), TapAt(LCtrl, 1200)}),
         {G(LCtrl, 2)}},
    };
    for (const Case& c : cases) {
        // A fresh detector for each case, since keys left down or a tap already counted would
        // spill into the next one.
        TapDetector d;
        EXPECT_EQ(Feed(d, c.events), c.expected) << c.name;
    }
}

TEST(TapDetector, ReleaseOfTheHeldKeyClearsTheCandidate)
{
    TapDetector d;
    // One finished tap with right Shift held: the candidate is the tapped key, and the held key is
    // remembered beside it.
    Feed(d, Join({{{RShift, true, 900}}, TapAt(LCtrl, 1000)}));
    EXPECT_EQ(d.Candidate(), LCtrl);
    EXPECT_EQ(d.HeldKey(), RShift);
    EXPECT_EQ(d.TapCount(), 1);
    // The held key belongs to the gesture, so letting it go discards the tap already counted, and
    // a later tap has to start from one.
    d.OnKey(RShift, false, 1100);
    EXPECT_EQ(d.Candidate(), 0);
    EXPECT_EQ(d.TapCount(), 0);
}

TEST(TapDetector, KeysStuckDownDoNotBlockTapsForGood)
{
    // A release that never arrived (a grab swallowed it, a keyboard was
    // unplugged with the key down): without a probe the stale key blocks
    // every tap; the probe tells what is really down.
    std::set<int> reallyDown;
    // Two presses without releases. Either the letter or the pair of held keys would be enough to
    // stop a tap from counting.
    std::vector<Ev> lost = {{'A', true, 100}, {RShift, true, 100}};
    std::vector<Ev> taps = Join({TapAt(LCtrl, 1000), TapAt(LCtrl, 1200)});

    TapDetector blind;
    Feed(blind, lost);
    EXPECT_TRUE(Feed(blind, taps).empty());

    TapDetector d;
    // The probe captures the set by reference and is asked while events arrive. The set is still
    // empty here, so it reports both stale keys as up and the double tap comes out with no held
    // key.
    d.SetKeyProbe([&](int key) { return reallyDown.count(key) != 0; });
    Feed(d, lost);
    EXPECT_EQ(Feed(d, taps), std::vector<WindowsHotKey>{G(LCtrl, 2)});
    EXPECT_FALSE(d.IsKeyDown('A'));

    // A key that really is held stays held.
    TapDetector h;
    // Now the probe confirms right Shift, so it must stay in the gesture as the held key. Left
    // Ctrl is not in the set, yet its taps count: the probe must not cancel the key being tapped.
    reallyDown = {RShift};
    h.SetKeyProbe([&](int key) { return reallyDown.count(key) != 0; });
    Feed(h, {{RShift, true, 100}});
    EXPECT_EQ(Feed(h, taps), std::vector<WindowsHotKey>{G(LCtrl, 2, RShift)});
}

TEST(TapDetector, ClearForgetsEverything)
{
    TapDetector d;
    Feed(d, Join({{{RShift, true, 900}}, TapAt(LCtrl, 1000)}));
    d.Clear();
    EXPECT_FALSE(d.IsKeyDown(RShift));
    // Had the tap at 1000 survived Clear(), this one would complete a double tap.
    EXPECT_EQ(Feed(d, Join({TapAt(LCtrl, 1100)})), std::vector<WindowsHotKey>{});
    // The second tap on the same detector, 40 ms after the release at 1160. The gesture carries no
    // held key, so the right Shift pressed before Clear() is forgotten too.
    EXPECT_EQ(Feed(d, Join({TapAt(LCtrl, 1200)})), std::vector<WindowsHotKey>{G(LCtrl, 2)});
}
