#pragma once

// Event sounds through the desktop's sound service (libcanberra, which
// reaches the session's sound server the way the desktop's own event
// sounds do). Playing returns at once; the sound plays on its own.
// GUI thread only. Toolkit-free.

#include <string>

namespace platform::sound {

enum class PlayResult {
    Started,
    NoDevice,    // no sound server or output device to play on
    MissingFile, // the file is not there or cannot be read
    Disabled,    // the desktop has event sounds switched off
    Failed,      // anything else (the file is no sound it can play)
};

// Plays a sound file (WAV, OGG) asynchronously.
PlayResult PlayFile(const std::string& path);

// Whether event sounds can be played at all now (a device answers).
bool Available();

// Closes the connection to the sound service (at exit, in tests).
void Shutdown();

} // namespace platform::sound
