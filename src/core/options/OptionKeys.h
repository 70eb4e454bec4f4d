#pragma once

// What the option pages store: each page's configuration keys with their
// type, default, range and when a page writes them. The pages show and
// save through these rows, so a key's default and range live in one place
// and a test can hold every page to them.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

class wxConfigBase;

namespace options {

enum class KeyType { Bool, Int, String };

// WhenChanged: written only when the control differs from the value shown
// at opening (or from the live option). Always: written at every OK; the
// store skips a write that leaves the file as it is.
enum class WriteRule { WhenChanged, Always };

struct KeySpec
{
    const char* page;    // the page's id in the page table
    const char* key;     // full configuration key
    KeyType type;
    const char* fallback; // the default as text ("1"/"0" for booleans)
    int64_t min = 0;      // integers: the range shown; min > max means none
    int64_t max = -1;
    WriteRule rule = WriteRule::WhenChanged;
    bool live = false;    // has a live option of the same name

    bool HasRange() const { return type == KeyType::Int && min <= max; }
    bool DefaultBool() const;
    int64_t DefaultInt() const;
};

// Every key of every page, in page and row order.
const std::vector<KeySpec>& AllKeys();
// The rows of one page.
std::vector<KeySpec> KeysOfPage(const char* page);
// The row of a key; nullptr for a key no page writes.
const KeySpec* FindKey(const wxString& key);

// An integer moved into the key's range (a key without a range is kept).
int64_t Clamp(const KeySpec& spec, int64_t value);

// Reading a page's value from the store: the default when missing or not a
// number, then clamped into range.
bool ReadBool(const wxConfigBase& config, const KeySpec& spec);
int64_t ReadInt(const wxConfigBase& config, const KeySpec& spec);
wxString ReadString(const wxConfigBase& config, const KeySpec& spec);
// By key name; the key must be in the table.
bool ReadBool(const wxConfigBase& config, const char* key);
int64_t ReadInt(const wxConfigBase& config, const char* key);
wxString ReadString(const wxConfigBase& config, const char* key);

// Writes a value only when the stored text differs from what would be
// written (or the key is missing), so a save that changes nothing leaves
// the file untouched. True when something was written.
bool WriteIfDifferent(wxConfigBase& config, const wxString& key, const wxString& value);
bool WriteIfDifferent(wxConfigBase& config, const wxString& key, bool value);
bool WriteIfDifferent(wxConfigBase& config, const wxString& key, int64_t value);
inline bool WriteIfDifferent(wxConfigBase& config, const wxString& key, int value)
{
    return WriteIfDifferent(config, key, int64_t(value));
}
inline bool WriteIfDifferent(wxConfigBase& config, const wxString& key, const char* value)
{
    return WriteIfDifferent(config, key, wxString(value));
}

} // namespace options
