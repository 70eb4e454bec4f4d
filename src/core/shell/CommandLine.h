#pragma once

// The program's command line: -h/--help, -p/--portable and --restart.

#include <wx/string.h>

class wxCmdLineParser;

// How long a restarted copy waits before its single-instance check, so the
// old copy has released it.
inline constexpr int kRestartWaitMs = 300;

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
