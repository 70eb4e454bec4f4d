#pragma once

// System-wide hotkeys: key combinations that reach this program whichever
// window has the keyboard focus. Each object holds its own X connection and
// grabs; the combinations work with Caps Lock and Num Lock on. Events arrive
// on the GUI thread, from the GLib main loop. GUI thread only.

#include <functional>
#include <memory>

namespace platform {

enum class HotkeyResult {
    Ok,
    Taken,       // another program holds the combination (or this object,
                 // under another id)
    NoSuchKey,   // the key is not on the keyboard, or not a hotkey key
    NoDisplay,   // no X display to talk to
};

class GlobalHotkeys
{
public:
    // Called with the id of a registered hotkey each time it is pressed
    // (auto-repeat included, as on other systems).
    using Handler = std::function<void(int id)>;

    explicit GlobalHotkeys(Handler handler);
    ~GlobalHotkeys(); // releases every registration
    GlobalHotkeys(const GlobalHotkeys&) = delete;
    GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

    // Registers `modifiers` (keys::Modifier bits) plus the virtual key `key`
    // under `id`. An id that is already registered is replaced; on failure
    // its old combination is gone too.
    HotkeyResult Register(int id, unsigned modifiers, int key);
    // False when the id was not registered.
    bool Unregister(int id);
    void UnregisterAll();
    bool IsRegistered(int id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace platform
