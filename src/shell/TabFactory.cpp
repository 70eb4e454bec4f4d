/*
 * Finds a tab kind in a small constant table and calls the maker function stored beside it. Asking
 * whether a kind can be made and making it go through the same lookup, so the two answers agree.
 */
#include "shell/TabFactory.h"

#include "history/CHFrame.h"
#include "tabs/MyTabFrameBase.h"
#include "snippets/SNFrame.h"

namespace {

using PanelMaker = MyTabFrameBase* (*)(wxWindow* parent, const wxString& configGroup, wxWindowID id);

MyTabFrameBase* MakeHistoryTab(wxWindow* parent, const wxString& configGroup, wxWindowID id)
{
    return new CHFrame(parent, configGroup, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
}

MyTabFrameBase* MakeSnippetTab(wxWindow* parent, const wxString& configGroup, wxWindowID id)
{
    return new SNFrame(parent, configGroup, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
}

struct TabKindEntry
{
    long kind;
    PanelMaker make;
};

// The history and snippet panels add themselves here.
constexpr TabKindEntry kTabKinds[] = {
    {MyTabFrameBase::MFB_CH, &MakeHistoryTab},
    {MyTabFrameBase::MFB_SN, &MakeSnippetTab},
};

// An entry with a null maker counts as absent, so a caller that gets an entry may call `make`
// without testing it.
const TabKindEntry* FindTabKind(long kind)
{
    for (const TabKindEntry& entry : kTabKinds)
        if (entry.make && entry.kind == kind)
            return &entry;
    return nullptr;
}

} // namespace

bool CanCreateTabPanel(long kind)
{
    return FindTabKind(kind) != nullptr;
}

MyTabFrameBase* CreateTabPanel(long kind, wxWindow* parent, const wxString& configGroup, wxWindowID id,
                               TabHost& host)
{
    const TabKindEntry* entry = FindTabKind(kind);
    MyTabFrameBase* panel = entry ? entry->make(parent, configGroup, id) : nullptr;
    // The host is set after construction, so a panel's constructor has to do without it.
    if (panel)
        panel->SetHost(&host);
    return panel;
}
