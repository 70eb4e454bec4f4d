#pragma once

// What the clean-up window needs of the history tab it cleans. The tab
// makes one (HistoryTabActions::MakeCleanupTarget), so the window knows no
// tab kind.

#include <wx/string.h>

#include <functional>

class FilterHelper;
class MyDataProvider;

class CleanupTarget
{
public:
    virtual ~CleanupTarget() = default;
    virtual MyDataProvider* Provider() = 0;
    virtual wxString DatabasePath() = 0;
    // Shows the clips of a filter in the tab's list (an empty filter: all).
    virtual void ShowClips(const FilterHelper& filter) = 0;
    // Back to the view of all clips with the tab's own search.
    virtual void ShowAllClipsView() = 0;
    // `changed` runs after clips came into the history or left it, or a
    // star changed, until it is replaced (empty: nothing runs).
    virtual void FollowChanges(std::function<void()> changed) { (void)changed; }
};
