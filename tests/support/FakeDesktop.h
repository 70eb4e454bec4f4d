#pragma once

// Recording fakes of the desktop's input and window services. Time is the
// fake's own: RunEventsUntil jumps to the next scripted event (a window
// becoming active, the focus moving) instead of waiting, so a flow that
// waits for the focus runs in no time and its waits can be read off `now`.

#include "platform/DesktopServices.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

class FakeInput : public platform::InputService
{
public:
    bool SendKeyPress(int key) override { return Record("key(" + std::to_string(key) + ")"); }
    bool SendKeyUp(int key) override { return Record("up(" + std::to_string(key) + ")"); }
    bool SendPasteKeystroke(bool withCtrlV) override { return Record(withCtrlV ? "ctrl+v" : "shift+insert"); }
    bool TypeText(std::string_view utf8, const platform::input::TypeOptions& options,
                  std::function<void(bool)> done) override
    {
        typed = std::string(utf8);
        typeOptions = options;
        Record("type");
        if (done)
            done(works);
        return works;
    }
    unsigned ModifiersDown() override { return modifiers; }

    // Called with each recorded line as it is sent (a test reads the fake
    // clock there).
    std::function<void(const std::string&)> onSend;
    std::vector<std::string> sent;
    std::string typed;
    platform::input::TypeOptions typeOptions;
    unsigned modifiers = 0;
    bool works = true;

private:
    bool Record(const std::string& what)
    {
        sent.push_back(what);
        if (onSend)
            onSend(what);
        return works;
    }
};

class FakeWindows : public platform::WindowService
{
public:
    struct Watch : platform::FocusWatch
    {
        Watch(FakeWindows& owner, std::function<void()> changed) : owner(owner)
        {
            owner.watchers.push_back(this);
            this->changed = std::move(changed);
        }
        ~Watch() override { std::erase(owner.watchers, this); }
        FakeWindows& owner;
        std::function<void()> changed;
    };

    platform::WindowId ForegroundWindow() override { return active; }
    platform::WindowId TopLevelWindow(platform::WindowId window) override { return window; }
    bool IsWindow(platform::WindowId window) override { return windows.count(window) > 0; }
    bool ActivateWindow(platform::WindowId window) override
    {
        log += "activate(" + std::to_string(window) + ") ";
        if (!windows.count(window))
            return false;
        // The window manager answers later, when the script says so.
        if (activationDelayMs >= 0)
            At(now + activationDelayMs, [this, window] {
                active = window;
                if (activationGivesFocus)
                    focus = window;
            });
        return true;
    }
    bool HasKeyboardFocus(platform::WindowId target) override
    {
        return target ? active == target && focus == target : active != 0 && focus == active;
    }
    std::unique_ptr<platform::FocusWatch> WatchFocus(platform::WindowId, std::function<void()> changed) override
    {
        return std::make_unique<Watch>(*this, std::move(changed));
    }
    bool RunEventsUntil(const std::function<bool()>& done, int maxMs) override
    {
        log += "wait<=" + std::to_string(maxMs) + " ";
        const int end = now + maxMs;
        while (!done()) {
            auto next = script.begin();
            if (next == script.end() || next->first > end) {
                now = end;
                return done();
            }
            now = next->first;
            auto action = std::move(next->second);
            script.erase(next);
            action();
            for (Watch* w : std::vector<Watch*>(watchers))
                w->changed();
        }
        return true;
    }

    // Runs `action` when the fake clock reaches `ms`.
    void At(int ms, std::function<void()> action) { script.emplace(ms, std::move(action)); }

    std::set<platform::WindowId> windows;
    platform::WindowId active = 0;
    platform::WindowId focus = 0;
    int activationDelayMs = 0; // negative: the window manager never activates
    bool activationGivesFocus = true;
    int now = 0;
    std::string log;
    std::multimap<int, std::function<void()>> script;
    std::vector<Watch*> watchers;
};

// Records the links it is asked to open; opens none.
class FakeLinks : public platform::LinkOpener
{
public:
    bool OpenLink(std::string_view url) override
    {
        opened.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

} // namespace testsupport
