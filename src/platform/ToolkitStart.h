#pragma once
// Settings the toolkit reads once, when it starts.

namespace platform {

// Before the toolkit starts. The program draws nothing with OpenGL, but GDK
// on X11 loads the GL driver (Mesa with its compiler, tens of megabytes to map
// and relocate) at start to choose visuals for GL; without GL it picks the
// same visuals for drawing. A GDK_GL the user set is kept.
void PrepareToolkitStart();

// Once the toolkit has started: programs this one starts get the environment
// it was given, and every top-level window is laid out at its own size when
// first shown (see SizeEveryWindowBeforeFirstShow).
void ToolkitStarted();

} // namespace platform
