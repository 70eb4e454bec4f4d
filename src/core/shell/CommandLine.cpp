/*
 * Keeps one switch table for two parses: an early one that only finds out whether help was asked
 * for, and the started program's own, whose parser ReadStartFlags then queries for the flags.
 */
#include "core/shell/CommandLine.h"

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/msgout.h>

void DescribeCommandLine(wxCmdLineParser& parser)
{
    static const wxCmdLineEntryDesc kTable[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "Show this message", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_SWITCH, "p", "portable",
         "Portable mode: the data (tovel.db, kestrivon.cfg and so on) stay in the program's folder",
         wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, nullptr, "restart", "Restart Kestrivon (used by the program itself)", wxCMD_LINE_VAL_NONE, 0},
        wxCMD_LINE_DESC_END,
    };
    parser.SetDesc(kTable);
    parser.SetSwitchChars("-");
}

namespace {
class DiscardedOutput : public wxMessageOutput
{
public:
    void Output(const wxString&) override {}
};
} // namespace

std::optional<wxString> UsageRequested(int argc, char** argv)
{
    wxCmdLineParser parser(argc, argv);
    DescribeCommandLine(parser);
    // No application exists yet to print a parse error; the started
    // program parses again and tells it.
    DiscardedOutput discarded;
    // Set returns the output it replaces; that one must be back in place before the local object
    // goes out of scope, or the toolkit would keep a dangling pointer.
    wxMessageOutput* const previous = wxMessageOutput::Set(&discarded);
    const int result = parser.Parse(false);
    wxMessageOutput::Set(previous);
    // Parse gives -1 for help, 0 for success and a positive number for a syntax error, so a bad
    // command line also ends in nullopt.
    if (result != -1)
        return std::nullopt;
    return parser.GetUsageString();
}

bool ProgramNameSelectsPortable(const wxString& programPath)
{
    // Only the last path component counts: "/opt/x-portable/app" does not match,
    // "/opt/app-portable-2" does.
    const wxString name = wxFileName(programPath).GetFullName();
    return name.Contains("-portable") || name.Contains("-Portable");
}

StartFlags ReadStartFlags(const wxCmdLineParser& parser, const wxString& programPath)
{
    StartFlags flags;
    flags.portable = parser.Found("p") || ProgramNameSelectsPortable(programPath);
    flags.restart = parser.Found("restart");
    return flags;
}
