#pragma once

// A slider on a settings page: its handle is drawn where its value is after
// every change by key, wheel or click (FollowSliderValue, once) and after a
// value set in code or a page shown again (RedrawSliderHandle).

class wxSlider;

namespace SettingsUi {

void FollowSliderValue(wxSlider* slider);
void RedrawSliderHandle(wxSlider* slider);

} // namespace SettingsUi
