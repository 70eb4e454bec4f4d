// Pasting and typing with the user's options, into a real toolkit window.

#include "core/shell/SyntheticInput.h"

#include "platform/InputTestWindow.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <climits>

using namespace std::chrono_literals;

namespace {

// SendText reports its outcome through the callback, so the event loop has to run until that has
// come. The result is false when sending is refused at the start, when no report comes within 20
// s, or when the report itself is false.
bool TypeAndWait(const std::string& text, std::int64_t delay, bool shiftReturn)
{
    bool finished = false, ok = false;
    if (!shell::SendText(text, delay, shiftReturn, [&](bool result) { finished = true; ok = result; }))
        return false;
    return testsupport::PumpUntil([&] { return finished; }, 20s) && ok;
}

} // namespace

TEST(SyntheticInput, TypedTextArrivesWithLineBreaksEitherWay)
{
    testpeer::TextWindow w("type-in target");
    struct Case
    {
        const char* sent;
        std::int64_t delay;
        bool shiftReturn;
        const char* arrives;
    } cases[] = {
        {"Grüße, Ёжик ✓ 😀 done", 3, true, "Grüße, Ёжик ✓ 😀 done"},
        // A carriage return gives no key; a line feed one line break, with
        // or without Shift.
        {"a\r\nb😀", 3, true, "a\nb😀"},
        {"a\r\nb😀", 3, false, "a\nb😀"},
        // A negative pause is none.
        {"é€x", -20, false, "é€x"},
    };
    for (const Case& c : cases) {
        // The cases share one window; without clearing, the text of the case before would still be
        // in front of this one's.
        w.text->Clear();
        ASSERT_TRUE(w.Focus());
        EXPECT_TRUE(TypeAndWait(c.sent, c.delay, c.shiftReturn)) << c.sent;
        EXPECT_EQ(w.Utf8(), c.arrives);
    }
}

TEST(SyntheticInput, TypingOptionsFromTheSettings)
{
    struct Case
    {
        // The setting is 64 bits wide and the option an int, so values are clamped at both ends:
        // -1 becomes 0, and 2^40 (1099511627776) becomes INT_MAX instead of being cut to its low
        // 32 bits, which are 0.
        std::int64_t delay;
        int delayMs;
    } cases[] = {{3, 3}, {0, 0}, {-1, 0}, {std::int64_t(1) << 40, INT_MAX}};
    for (const Case& c : cases) {
        EXPECT_EQ(shell::TypeInOptions(c.delay, true).delayMs, c.delayMs) << c.delay;
        EXPECT_TRUE(shell::TypeInOptions(c.delay, true).shiftReturn);
        EXPECT_FALSE(shell::TypeInOptions(c.delay, false).shiftReturn);
    }
}

TEST(SyntheticInput, PasteWithEitherKeystroke)
{
    testpeer::TextWindow w("paste target");
    for (bool ctrlV : {true, false}) {
        // A different text for each keystroke: the second round passes only if it pastes what was
        // put on the clipboard just before it.
        const wxString clip = ctrlV ? wxString::FromUTF8("Ctrl+V: ✓ 😀") : wxString::FromUTF8("Shift+Insert: ✓ 😀");
        ASSERT_TRUE(wxTheClipboard->Open());
        // The clipboard takes ownership of the data object, so it isn't deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(clip));
        wxTheClipboard->Close();

        w.text->Clear();
        ASSERT_TRUE(w.Focus());
        ASSERT_TRUE(shell::SendPasteKeystroke(ctrlV));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return w.text->GetValue() == clip; })) << w.Utf8();
        // A modifier left down would turn the next keys typed into shortcuts.
        EXPECT_EQ(platform::input::ModifiersDown(), 0u);
    }
}
