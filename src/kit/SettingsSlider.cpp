/*
 * Has the platform layer place a slider's widget again on each slider event or on request.
 */
#include "kit/SettingsSlider.h"

#include "platform/WidgetLayout.h"

#include <wx/slider.h>

namespace SettingsUi {

void FollowSliderValue(wxSlider* slider)
{
    slider->Bind(wxEVT_SLIDER, [slider](wxCommandEvent& e) {
        // Lets other handlers of the event run too.
        e.Skip();
        RedrawSliderHandle(slider);
    });
}

void RedrawSliderHandle(wxSlider* slider)
{
    platform::PlaceAgain(slider->GetHandle());
}

} // namespace SettingsUi
