#pragma once

// The embedded icon set, generated at build time (scripts/gen_fluent_icons.py)
// from the pinned @fluentui/svg-icons package.

namespace fluent_data {

struct IconSource
{
    const char* name; // FLUENT_<NAME>_<size>_<style>
    const char* svg;  // UTF-8, monochrome fill="#212121" on the root
};

constexpr int kIconCount = 85;
extern const IconSource kIcons[kIconCount]; // by icon id
extern const char kLicence[];               // the set's licence (MIT)
extern const char kNotice[];                // where the set comes from

} // namespace fluent_data
