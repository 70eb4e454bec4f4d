// Synthetic input arrives in a real toolkit window exactly as sent.

#include "platform/Input.h"
#include "platform/KeyCodes.h"

#include "platform/InputTestWindow.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;
namespace input = platform::input;
namespace vk = platform::keys::vk;

namespace {

// xev as a receiver that is busy for a while: its report of every event goes
// into a pipe of one page that nobody reads during that time, so xev soon
// blocks writing and the keys wait for it, unread, as they would for a
// program doing something else.
class BusyReceiver
{
public:
    BusyReceiver()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        char* argv[] = {const_cast<char*>("xev"), const_cast<char*>("-geometry"),
                        const_cast<char*>("300x200+200+200"), nullptr};
        if (posix_spawnp(&m_pid, "xev", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_fd = fds[0];
        fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }

    ~BusyReceiver()
    {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
        if (m_fd >= 0)
            close(m_fd);
    }

    // Reads along until xev itself reports the keyboard focus: the window
    // manager names the active window before the server moves the focus, and
    // a key sent in between goes elsewhere.
    bool Focus()
    {
        platform::WindowId window = 0;
        return m_pid > 0 && testsupport::PumpUntil([&] {
            Read();
            if (!window) {
                for (const auto& e : platform::TopLevelWindows())
                    if (e.pid == m_pid)
                        window = e.window;
                if (window)
                    platform::ActivateWindow(window);
            }
            if (!window || platform::ForegroundWindow() != window)
                return false;
            std::lock_guard lock(m_mutex);
            return m_out.find("FocusIn event") != std::string::npos;
        });
    }

    // Stops reading for `busy`, then reads on in the background.
    void BeBusyFor(std::chrono::milliseconds busy)
    {
        m_reader = std::thread([this, busy] {
            std::this_thread::sleep_for(busy);  // the receiver's own work
            while (!m_stop) {
                if (!Read())
                    std::this_thread::sleep_for(2ms);
            }
        });
    }

    // The characters of the key presses xev has reported so far.
    std::u32string Typed()
    {
        std::lock_guard lock(m_mutex);
        std::u32string typed;
        bool press = false;
        std::istringstream lines(m_out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("KeyPress event", 0) == 0)
                press = true;
            else if (line.rfind("KeyRelease event", 0) == 0)
                press = false;
            const std::size_t at = line.find("(keysym 0x");
            if (!press || at == std::string::npos)
                continue;
            const unsigned long sym = std::stoul(line.substr(at + 10), nullptr, 16);
            typed += sym >= 0x01000000 ? char32_t(sym - 0x01000000) : sym ? char32_t(sym) : U'\uFFFD';
            press = false;
        }
        return typed;
    }

private:
    bool Read()
    {
        char buf[4096];
        const ssize_t n = read(m_fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        std::lock_guard lock(m_mutex);
        m_out.append(buf, std::size_t(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_out;
};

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

TEST(Input, KeysReachAReceiverThatReadsThemLate)
{
    // Typing used to give the keycodes back (or bind them to the next
    // characters) 150 ms after a batch: a receiver that read its keys later
    // got other characters or none, while typing reported success.
    const std::u32string cases[] = {
        U"the quick brown fox",
        U"abcdefghijklmnopqrstuvwxyz0123456789",  // more than there are spare keycodes
    };
    for (const std::u32string& text : cases) {
        BusyReceiver receiver;
        ASSERT_TRUE(receiver.Focus());
        receiver.BeBusyFor(600ms);
        bool finished = false, ok = false;
        std::string utf8;
        for (char32_t c : text)
            utf8 += char(c);
        ASSERT_TRUE(input::TypeText(utf8, {}, [&](bool result) { finished = true; ok = result; }));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return finished; }, 20s));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return receiver.Typed().size() >= text.size(); }, 10s));
        const std::u32string typed = receiver.Typed();
        EXPECT_TRUE(typed == text) << utf8 << " arrived as "
                                   << std::string(typed.begin(), typed.end());
    }
}

TEST(Input, KeysSentWhileTheKeymapIsReplacedAreNoSuccess)
{
    // Another program (a layout switch) replaces the keymap, borrowed
    // keycodes included, while a text is typed: the rest of the text comes
    // out as nothing, and typing must not report success.
    testsupport::TempDir dir;
    const std::string keymap = dir.File("keymap.xkb");
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display);
    auto dump = testsupport::Run({"xkbcomp", "-xkb", display, keymap});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;

    testpeer::TextWindow w("keymap target");
    ASSERT_TRUE(w.Focus());
    bool finished = false, ok = true;
    const std::string text = "αβγδεζηθικλμαβγδεζηθικλμαβγδεζηθικλμ";
    ASSERT_TRUE(input::TypeText(text, {25, false}, [&](bool result) { finished = true; ok = result; }));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return w.text->GetValue().length() >= 4; }));
    auto load = std::async(std::launch::async, [&] { return testsupport::Run({"xkbcomp", keymap, display}); });
    ASSERT_TRUE(testsupport::PumpUntil([&] { return load.wait_for(0ms) == std::future_status::ready; }, 15s));
    EXPECT_EQ(load.get().exitCode, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return finished; }, 20s));
    EXPECT_NE(w.Utf8(), text);
    EXPECT_FALSE(ok);

    // The next text finds spare keycodes again and arrives.
    w.text->Clear();
    EXPECT_TRUE(TypeAndWait("ok"));
    EXPECT_EQ(w.Utf8(), "ok");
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
    // Keys by side and by virtual key, as the tap detector asks for them.
    for (int key : {int(vk::LControl), int(vk::RShift), int('A')}) {
        ASSERT_TRUE(input::SendKeyDown(key)) << key;
        EXPECT_TRUE(input::IsKeyDown(key)) << key;
        EXPECT_FALSE(input::IsKeyDown(key == vk::LControl ? vk::RControl : vk::LShift)) << key;
        ASSERT_TRUE(input::SendKeyUp(key));
        EXPECT_FALSE(input::IsKeyDown(key)) << key;
    }
    // A key the keyboard does not have is refused, not sent as something else.
    EXPECT_FALSE(input::SendKeyPress(0));
    EXPECT_FALSE(input::SendKeyPress(255));
}

} // namespace
