#pragma once

// Where a tool sits in a toolkit toolbar. The toolbar of the toolkit does
// not report the rectangles of its tools on GTK; a menu that drops down
// under a tool asks here. GUI thread only.

namespace platform {

// The bounds of the `index`-th tool (0-based, separators counted) of the
// toolbar whose wxWindow::GetHandle() is `toolbarWidget`, relative to the
// toolbar's top-left corner. False when there is no such tool or it has no
// size yet.
bool ToolItemBounds(void* toolbarWidget, int index, int& x, int& y, int& width, int& height);

} // namespace platform
