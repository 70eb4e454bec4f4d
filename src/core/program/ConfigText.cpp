/*
 * Passes the text through a temporary ConfigLines, which lays it out.
 */
#include "core/program/ConfigText.h"

#include "core/program/ConfigLines.h"

std::string TidyConfigText(const std::string& text, const std::string& lastGroup)
{
    return ConfigLines(text, lastGroup).Text();
}
