#pragma once

// The program's command line: -h/--help, -p/--portable and --restart.

#include <wx/string.h>

class wxCmdLineParser;

// Installs the switches with their texts and "-" as the switch character.
void DescribeCommandLine(wxCmdLineParser& parser);

struct StartFlags
{
    bool portable = false;
    bool restart = false;
};

// Portable when -p/--portable was given or the program's file name holds
// "-portable" or "-Portable".
StartFlags ReadStartFlags(const wxCmdLineParser& parser, const wxString& programPath);
bool ProgramNameSelectsPortable(const wxString& programPath);
