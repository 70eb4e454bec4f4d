#pragma once

// The program's command line: -h/--help, -p/--portable and --restart.

#include <wx/string.h>

#include <optional>

class wxCmdLineParser;

// Installs the switches with their texts and "-" as the switch character.
void DescribeCommandLine(wxCmdLineParser& parser);

// The usage text when the command line asks for it, read before the toolkit
// starts so that it needs no display; nullopt for every other command line,
// whose errors the started program tells as always.
std::optional<wxString> UsageRequested(int argc, char** argv);

struct StartFlags
{
    bool portable = false;
    bool restart = false;
};

// Portable when -p/--portable was given or the program's file name holds
// "-portable" or "-Portable".
StartFlags ReadStartFlags(const wxCmdLineParser& parser, const wxString& programPath);
bool ProgramNameSelectsPortable(const wxString& programPath);
