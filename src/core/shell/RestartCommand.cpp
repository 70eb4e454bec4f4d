/*
 * Builds the restart arguments and starts a process from such a list without waiting for it.
 */
#include "core/shell/RestartCommand.h"

#include <wx/utils.h>

std::vector<wxString> RestartArguments(const wxString& programPath, bool portable)
{
    std::vector<wxString> args{programPath, "--restart"};
    if (portable)
        args.emplace_back("--portable");
    return args;
}

bool StartProgram(const std::vector<wxString>& arguments)
{
    if (arguments.empty())
        return false;
    // Keeps the wide strings alive while argv points into them, until wxExecute returns.
    std::vector<wxWCharBuffer> buffers;
    buffers.reserve(arguments.size());
    for (const wxString& arg : arguments)
        buffers.push_back(arg.wc_str());
    std::vector<const wchar_t*> argv;
    for (const wxWCharBuffer& buffer : buffers)
        argv.push_back(buffer.data());
    // wxExecute finds the end of the array by this null.
    argv.push_back(nullptr);
    return wxExecute(argv.data(), wxEXEC_ASYNC) > 0;
}
