#pragma once
// Writes the run model as RTF that this reader and other RTF readers take:
// ASCII only, characters beyond it as \uN with a '?' fallback. A document
// read from RTF that held tables, pictures or objects is given back as its
// source, unchanged, while its content is what was read.

#include "core/rtf/RtfModel.h"

#include <string>

namespace rtf {

std::string Write(const Document& doc);

} // namespace rtf
