#pragma once

// Pasting and typing into the window the user works in, with the user's
// options applied: the paste keystroke and the typing of a text.
//
// X11 cannot hold back the user's own input while a text is typed; callers
// wait until the modifier keys are up before they paste or type.

#include "platform/DesktopServices.h"
#include "platform/Input.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace shell {

// Ctrl+V when `pasteWithCtrlV` is on, else Shift+Insert. It neither checks
// nor releases keys the user still holds. False when nothing could be sent.
bool SendPasteKeystroke(bool pasteWithCtrlV, platform::InputService& input = platform::DesktopInput());

// The typing options for a pause of `typeInDelay` ms after every character
// and line break (a negative pause is none; longer than an int holds is cut)
// and line breaks as Shift+Enter when `useShiftReturn` is on.
platform::input::TypeOptions TypeInOptions(std::int64_t typeInDelay, bool useShiftReturn);

// Types a UTF-8 text into the focused window: carriage returns are skipped,
// line feeds are Enter (or Shift+Enter). Returns at once; `done` is called
// when the text is out (true when all of it went out). False, and no call
// of `done`, when typing cannot start.
bool SendText(std::string_view utf8, std::int64_t typeInDelay, bool useShiftReturn,
              std::function<void(bool)> done = {}, platform::InputService& input = platform::DesktopInput());

} // namespace shell
