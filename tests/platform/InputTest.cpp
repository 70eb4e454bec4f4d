// Synthetic input arrives in a real toolkit window exactly as sent.

#include "platform/Input.h"
#include "platform/KeyCodes.h"

#include "platform/InputTestWindow.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

using namespace std::chrono_literals;
namespace input = platform::input;
namespace vk = platform::keys::vk;

namespace {

// Types the text and waits until the typer reports it sent.
bool TypeAndWait(const std::string& text, const input::TypeOptions& options = {})
{
    bool finished = false, ok = false;
    if (!input::TypeText(text, options, [&](bool result) { finished = true; ok = result; }))
        return false;
    return testsupport::PumpUntil([&] { return finished; }, 20s) && ok;
}

TEST(Input, TypedTextArrivesExactly)
{
    testpeer::TextWindow w("typing target");
    ASSERT_TRUE(w.Focus());

    struct Case
    {
        const char* sent;
        const char* arrives;
        input::TypeOptions options;
    } cases[] = {
        // Carriage returns vanish, line feeds are Enter, beyond U+FFFF works.
        {"a\r\nb€😀", "a\nb€😀", {}},
        // More distinct characters than there are spare keycodes: batches.
        {"The quick brown fox JUMPS over 13 lazy dogs; Ёжик в тумане ✓ ½ «ß»!?",
         "The quick brown fox JUMPS over 13 lazy dogs; Ёжик в тумане ✓ ½ «ß»!?",
         {0, false}},
        // Control characters other than line breaks and tabs are dropped.
        {"x\ty\x01z", "x\tyz", {1, true}},
    };
    for (const Case& c : cases) {
        w.text->Clear();
        ASSERT_TRUE(w.Focus());
        EXPECT_TRUE(TypeAndWait(c.sent, c.options)) << c.sent;
        EXPECT_EQ(w.Utf8(), c.arrives);
    }
}

TEST(Input, TextsGivenWhileTypingWaitTheirTurn)
{
    testpeer::TextWindow w("queue target");
    ASSERT_TRUE(w.Focus());
    int done = 0;
    ASSERT_TRUE(input::TypeText("first ", {}, [&](bool) { ++done; }));
    ASSERT_TRUE(input::TypeText("second", {}, [&](bool) { ++done; }));
    EXPECT_TRUE(input::IsTyping());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return done == 2; }, 10s));
    EXPECT_FALSE(input::IsTyping());
    EXPECT_EQ(w.Utf8(), "first second");
}

TEST(Input, PasteKeystrokesPasteTheClipboard)
{
    testpeer::TextWindow w("paste target");
    for (bool ctrlV : {true, false}) {
        const wxString clip = ctrlV ? "pasted by Ctrl+V" : "pasted by Shift+Insert";
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(clip));
        wxTheClipboard->Close();

        w.text->Clear();
        ASSERT_TRUE(w.Focus());
        ASSERT_TRUE(input::SendPasteKeystroke(ctrlV));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return w.text->GetValue() == clip; }))
            << w.Utf8();
        EXPECT_EQ(input::ModifiersDown(), 0u);
    }
}

TEST(Input, ModifierStateFollowsKeyEvents)
{
    struct Case
    {
        int key;
        unsigned bit;
    } cases[] = {
        {vk::Control, platform::keys::ModCtrl}, {vk::RShift, platform::keys::ModShift},
        {vk::LMenu, platform::keys::ModAlt},    {vk::LWin, platform::keys::ModWin},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(input::SendKeyDown(c.key)) << c.key;
        EXPECT_EQ(input::ModifiersDown(), c.bit) << c.key;
        EXPECT_TRUE(input::AnyModifierKeyDown());
        ASSERT_TRUE(input::SendKeyUp(c.key));
        EXPECT_EQ(input::ModifiersDown(), 0u) << c.key;
    }
    // A key the keyboard does not have is refused, not sent as something else.
    EXPECT_FALSE(input::SendKeyPress(0));
    EXPECT_FALSE(input::SendKeyPress(255));
}

} // namespace
