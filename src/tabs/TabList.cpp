/*
 * Looks up and filters tabs in a list the caller supplies, keeping its order and returning
 * pointers it does not own. The list must hold no null entries, whereas the helpers taking a
 * single tab accept null.
 */
#include "tabs/TabList.h"

#include "tabs/MyTabFrameBase.h"

#include <wx/bookctrl.h>
#include <wx/debug.h>

MyTabFrameBase* FindTabByConfigPath(const std::vector<MyTabFrameBase*>& tabs, const wxString& group)
{
    for (MyTabFrameBase* tab : tabs) {
        if (tab->GetConfigPath() == group)
            return tab;
    }
    return nullptr;
}

HistoryTabActions* HistoryOf(MyTabFrameBase* tab)
{
    return tab ? tab->History() : nullptr;
}

SnippetTabActions* SnippetsOf(MyTabFrameBase* tab)
{
    return tab ? tab->Snippets() : nullptr;
}

size_t CountSNTabs(const std::vector<MyTabFrameBase*>& tabs)
{
    size_t count = 0;
    for (const MyTabFrameBase* tab : tabs)
        count += tab->GetKind() == MyTabFrameBase::MFB_SN ? 1 : 0;
    return count;
}

// `n` counts from 1 among snippet tabs only: in history, snippet, snippet, 2 gives the third tab.
// Zero or a number past the last one asserts and returns null.
MyTabFrameBase* GetSNTabX(const std::vector<MyTabFrameBase*>& tabs, int n)
{
    int seen = 0;
    for (MyTabFrameBase* tab : tabs) {
        if (tab->GetKind() == MyTabFrameBase::MFB_SN && ++seen == n)
            return tab;
    }
    wxFAIL_MSG("???" "?!"); // split so that no trigraph warning fires
    return nullptr;
}

std::vector<MyTabFrameBase*> WritableSnippetTabs(const std::vector<MyTabFrameBase*>& tabs,
                                                 const MyTabFrameBase* exclude)
{
    std::vector<MyTabFrameBase*> writable;
    for (MyTabFrameBase* tab : tabs) {
        // A null `exclude` leaves nothing out; locked and read-only tabs drop out through
        // IsDatabaseWritable.
        if (tab != exclude && tab->GetKind() == MyTabFrameBase::MFB_SN && tab->IsDatabaseWritable())
            writable.push_back(tab);
    }
    return writable;
}

std::vector<SnippetTabChoice> SnippetTabCandidates(const std::vector<MyTabFrameBase*>& tabs,
                                                   const MyTabFrameBase* exclude)
{
    std::vector<SnippetTabChoice> choices;
    // The path in the label tells apart two tabs with the same title.
    for (MyTabFrameBase* tab : WritableSnippetTabs(tabs, exclude))
        choices.push_back({tab, tab->GetTabTitle() + "     (" + tab->GetDatabasePath() + ")"});
    return choices;
}

bool IsCurrentTab(wxBookCtrlBase* notebook, const MyTabFrameBase* tab)
{
    const int selection = notebook->GetSelection();
    // With no page selected, only a null tab counts as current; with one selected, null never
    // does.
    if (selection == wxNOT_FOUND)
        return tab == nullptr;
    return tab != nullptr && notebook->GetPage(size_t(selection)) == tab;
}
