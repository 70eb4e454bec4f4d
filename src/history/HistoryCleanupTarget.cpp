// The clean-up window's view of a live history tab: it shows its filters in
// the tab's list and goes quiet when the tab goes.

#include "core/history/FilterHelper.h"
#include "core/history/HistorySearch.h"
#include "history/CHFrame.h"
#include "tabs/CleanupTarget.h"

#include <wx/weakref.h>

namespace {

class HistoryTabTarget : public CleanupTarget
{
public:
    explicit HistoryTabTarget(CHFrame* tab) : m_tab(tab) {}
    ~HistoryTabTarget() override { FollowChanges({}); }
    MyDataProvider* Provider() override { return m_tab ? m_tab->GetProvider() : nullptr; }
    wxString DatabasePath() override { return m_tab ? m_tab->GetDatabasePath() : wxString(); }
    void ShowClips(const FilterHelper& filter) override
    {
        if (!m_tab)
            return;
        *m_tab->CurrentFilter() = filter;
        m_tab->ReloadAndShow();
    }
    void ShowAllClipsView() override
    {
        if (!m_tab)
            return;
        wxCommandEvent view(wxEVT_MENU, HistorySearch::kViewAllId);
        m_tab->GetEventHandler()->ProcessEvent(view);
    }
    void FollowChanges(std::function<void()> changed) override
    {
        if (m_tab)
            m_tab->SetClipsChangedObserver(std::move(changed));
    }

private:
    wxWeakRef<CHFrame> m_tab;
};

} // namespace

std::unique_ptr<CleanupTarget> CHFrame::MakeCleanupTarget()
{
    return std::make_unique<HistoryTabTarget>(this);
}
