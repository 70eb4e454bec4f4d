#pragma once

// The keys of a tab group compare without regard to letter case ("active"
// and "Active" are one key), while the settings store itself is
// case-sensitive. Reads find any spelling, the one written by this program
// first; writes use that one spelling and drop the others, so a
// hand-edited file converges on it.

#include <wx/string.h>

class wxConfigBase;

namespace tabkeys {

// The full name of the stored entry `group` + "/" + `key` in whatever
// letter case it is stored; empty when there is none. `key` has no slash.
wxString StoredKey(const wxConfigBase& config, const wxString& group, const wxString& key);

bool Has(const wxConfigBase& config, const wxString& group, const wxString& key);
wxString ReadString(const wxConfigBase& config, const wxString& group, const wxString& key, const wxString& def);
long ReadLong(const wxConfigBase& config, const wxString& group, const wxString& key, long def);
bool ReadBool(const wxConfigBase& config, const wxString& group, const wxString& key, bool def);

// Writes `group` + "/" + `key` and deletes every other spelling of it.
bool Write(wxConfigBase& config, const wxString& group, const wxString& key, const wxString& value);
bool Write(wxConfigBase& config, const wxString& group, const wxString& key, long value);
bool Write(wxConfigBase& config, const wxString& group, const wxString& key, bool value);

} // namespace tabkeys
