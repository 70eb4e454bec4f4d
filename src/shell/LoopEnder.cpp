#include "shell/LoopEnder.h"

#include "platform/NestedLoops.h"

#include <wx/dialog.h>
#include <wx/toplevel.h>

namespace {

// How often the loop around one just ended is looked at again.
constexpr int kStepMs = 20;

// A dialog of the program's own runs the toolkit wrapper's modal loop,
// which only its EndModal ends.
bool EndProgramDialog(void* window)
{
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(w, wxDialog);
        if (dialog && dialog->GetHandle() == window && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            return true;
        }
    }
    return false;
}

} // namespace

bool LoopEnder::EndNext()
{
    return platform::loops::EndInnermost(EndProgramDialog) != platform::loops::Ending::Done;
}

void LoopEnder::Start()
{
    if (EndNext() && !IsRunning())
        wxTimer::Start(kStepMs);
}

void LoopEnder::Notify()
{
    if (!EndNext())
        Stop();
}
