#pragma once

// The one macro environment of every snippet that leaves the program (the
// snippet tab, the clip menu, the editors' preview): the process's clock
// and environment, the clipboard's text and the clips of the capturing
// history.

#include "core/snippets/SnippetMacros.h"

#include <functional>

class MyDataProvider;

// `history` is asked at each expansion (the capturing tab may change or be
// locked); null or closed gives empty history values.
MacroEnvironment ClipMacroEnvironment(std::function<MyDataProvider*()> history);
