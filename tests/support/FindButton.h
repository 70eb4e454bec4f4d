// The button with `label` anywhere under `root`, for tests that press or
// look at a dialog's buttons by what they say.
#pragma once

#include <wx/button.h>
#include <wx/window.h>

namespace testsupport {

inline wxButton* FindButton(wxWindow* root, const wxString& label)
{
    for (wxWindow* w : root->GetChildren()) {
        if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel() == label)
            return b;
        if (wxButton* inner = FindButton(w, label))
            return inner;
    }
    return nullptr;
}

} // namespace testsupport
