#pragma once

// Synthetic keyboard and mouse input (XTest): what the program sends to
// the window that has the keyboard focus when it pastes, types a text or
// copies. Keys are virtual-key codes (KeyCodes.h). GUI thread only.
//
// There is no way on X11 to hold back the user's own input while a text is
// typed; callers wait until the modifier keys are up before they send.

#include <functional>
#include <string_view>

namespace platform::input {

enum class MouseButton { Left, Right, Middle, X1, X2 };

// One key event each. False when there is no display or the key is not on
// the keyboard. Shift, Ctrl and Alt without side send the left key.
bool SendKeyDown(int key);
bool SendKeyUp(int key);
bool SendKeyPress(int key); // down, then up

// Presses or releases a mouse button where the pointer is. X only releases
// a button pressed through the same synthetic device: a button the user
// holds on a real mouse stays down for the other program (the server drops
// the release), see RawInput.h.
bool SendMouseButton(MouseButton button, bool down);

// Moves the pointer to (x, y) on the screen; the server has moved it when
// this returns. Unlike the toolkit's simulator, it does not wait for one of
// this program's windows to be under the pointer (over another program's
// window or the desktop there is none).
bool MovePointer(int x, int y);

// The paste keystroke: Ctrl+V, or Shift+Insert when `withCtrlV` is false.
// It neither checks nor releases keys the user still holds.
bool SendPasteKeystroke(bool withCtrlV);

struct TypeOptions
{
    int delayMs = 3;          // pause after every character and line break
    bool shiftReturn = false; // line breaks as Shift+Enter
};

// Types a UTF-8 text as key presses into the focused window, any character
// included (those beyond U+FFFF too): "\r" is skipped, "\n" is Enter (or
// Shift+Enter), "\t" is Tab, other control characters are dropped.
// Characters the keymap has (with or without Shift) are typed with their
// own key; the others are bound a batch at a time to unused keycodes, so the text
// is typed in steps from the main loop: TypeText returns at once and calls
// `done` when the text is out: true when every event was sent with its
// character bound, false when something failed or another program replaced
// the keymap meanwhile (the rest of the text is then not typed). The
// receiver reads the keys in its own time, so the keycodes stay bound until
// typing has been idle for a few seconds (or the program ends). Texts given
// while one is being typed wait their turn. An empty text calls `done`
// before TypeText returns. False (and no call of `done`) when there is no
// display or no unused keycode.
bool TypeText(std::string_view utf8, const TypeOptions& options = {},
              std::function<void(bool)> done = {});
bool IsTyping();
// Stops typing where it is, as the program ends: the rest of the text and
// the texts waiting are dropped without a call of their `done` (whoever
// waits for them is going), and the borrowed keycodes go back at once.
void StopTyping();

// The keys::Modifier bits of the Ctrl, Shift, Alt (AltGr included) and Win
// keys that are down right now, on any keyboard.
unsigned ModifiersDown();
inline bool AnyModifierKeyDown() { return ModifiersDown() != 0; }

// True while a key with this virtual key (modifiers sided, 160 to 165) is
// down right now, on any keyboard.
bool IsKeyDown(int key);

// The virtual key of a hardware key (X keycode) whatever the current
// layout types with it (modifiers sided); 0 when it has none.
int VirtualKeyOfKeycode(int keycode);

// Bits of the mouse buttons held right now (1 << MouseButton); the extra
// buttons X1 and X2 are not reported by X and never appear.
unsigned MouseButtonsDown();

enum LockKey : unsigned { CapsLockOn = 1, NumLockOn = 2 };
// The LockKey bits of the lock keys that are on.
unsigned LockKeysOn();

} // namespace platform::input
