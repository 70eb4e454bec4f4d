#include "shell/TabFactory.h"

#include "shell/MyTabFrameBase.h"

namespace {

using PanelMaker = MyTabFrameBase* (*)(wxWindow* parent, const wxString& configGroup, wxWindowID id);

struct TabKindEntry
{
    long kind;
    PanelMaker make;
};

// The history and snippet panels add themselves here.
constexpr TabKindEntry kTabKinds[] = {
    {0, nullptr},
};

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

MyTabFrameBase* CreateTabPanel(long kind, wxWindow* parent, const wxString& configGroup, wxWindowID id)
{
    const TabKindEntry* entry = FindTabKind(kind);
    return entry ? entry->make(parent, configGroup, id) : nullptr;
}
