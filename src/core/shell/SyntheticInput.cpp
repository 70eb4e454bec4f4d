/*
 * Turns the user's paste and typing options into calls on the input service and hands back its
 * result.
 */
#include "core/shell/SyntheticInput.h"

#include <algorithm>
#include <climits>

namespace shell {

bool SendPasteKeystroke(bool pasteWithCtrlV, platform::InputService& input)
{
    return input.SendPasteKeystroke(pasteWithCtrlV);
}

platform::input::TypeOptions TypeInOptions(std::int64_t typeInDelay, bool useShiftReturn)
{
    platform::input::TypeOptions options;
    // Clamped while still 64-bit, before the cast narrows it: -5 becomes 0 and 3000000000 becomes
    // 2147483647.
    options.delayMs = int(std::clamp<std::int64_t>(typeInDelay, 0, INT_MAX));
    options.shiftReturn = useShiftReturn;
    return options;
}

bool SendText(std::string_view utf8, std::int64_t typeInDelay, bool useShiftReturn,
              std::function<void(bool)> done, platform::InputService& input)
{
    return input.TypeText(utf8, TypeInOptions(typeInDelay, useShiftReturn), std::move(done));
}

} // namespace shell
