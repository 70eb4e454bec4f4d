#pragma once

// How a program is named in the lists of excluded programs: the capture
// filter, the hotkey filter and the option pages that edit both lists go
// through these, so an entry added on a page excludes exactly the program
// it names. A program is known by the file name of its path as the system
// reports it (/proc/PID/exe), extension included.

#include <wx/string.h>

#include <string>
#include <vector>

// A path as the system hands it over (bytes, usually UTF-8) as text. Bytes
// that are not UTF-8 are kept, each as a private-use character, so that
// ProgramPathToBytes gives back the same bytes and the text can be stored
// in the settings file.
wxString ProgramPathFromBytes(const std::string& bytes);
std::string ProgramPathToBytes(const wxString& path);

// The name an entry of a program list names: the part after the last '/';
// for an entry without '/' that holds '\' (a list written on Windows), the
// part after the last '\'. Empty for a folder (a trailing separator).
wxString ProgramEntryName(const wxString& entry);

// The stored list text: every path followed by "*". Reading splits at "*"
// and skips empty pieces.
std::vector<wxString> SplitProgramList(const wxString& text);
wxString JoinProgramList(const std::vector<wxString>& paths);

// Whether a path can be kept in a list and read back as it was: it names a
// file and holds no "*" (the separator) and no NUL.
bool IsStorableProgramPath(const wxString& path);
