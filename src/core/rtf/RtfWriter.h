#pragma once
// Writes the run model as RTF that this reader and other RTF readers take:
// ASCII only, characters beyond it as \uN with a '?' fallback.

#include "core/rtf/RtfModel.h"

#include <string>

namespace rtf {

std::string Write(const Document& doc);

} // namespace rtf
