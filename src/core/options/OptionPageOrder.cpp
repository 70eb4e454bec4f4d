/*
 * Keeps the option pages in one static table and derives the other sequences from it. VetoOrder
 * and SaveOrder each hand a different rank member to ByRank, which filters and sorts the rows. Row
 * order matters only for the tree, so a rank can change without moving a row.
 */
#include "core/options/OptionPageOrder.h"

#include <wx/intl.h>

#include <algorithm>

namespace options {

// A parent's row stands before its children's, as the tree is built in this order. The table lives
// until the program ends, so pointers into it stay valid.
const std::vector<PageOrder>& PageTable()
{
    // Database tab pages sit under "Database" and are added per tab group by
    // the dialog itself, between the folder and "Paste options".
    static const std::vector<PageOrder> table = {
        {"General", wxTRANSLATE("General"), nullptr, 0, 10002, -1, 20, false, false},
        {"Hotkeys", wxTRANSLATE("Hotkeys"), nullptr, 1, 10002, 20, 30, false, false},
        {"Mouse", wxTRANSLATE("Mouse"), "Hotkeys", 2, 10005, -1, 40, false, false},
        {"Interface", wxTRANSLATE("Interface"), nullptr, 4, 10002, 30, -1, false, false},
        {"ClipPreview", wxTRANSLATE("Clip preview"), "Interface", 4, -1, -1, 10, true, false},
        {"Database", wxTRANSLATE("Database"), nullptr, 3, 1000, -1, -1, false, true},
        {"Paste", wxTRANSLATE("Paste options"), nullptr, 5, 10006, -1, 50, false, false},
        {"Filtering", wxTRANSLATE("Filtering"), nullptr, 6, 1000, -1, -1, false, true},
        {"ProblemApps", wxTRANSLATE("Problem applications"), "Filtering", 7, 10002, -1, 60, false, false},
        {"ProblemFormats", wxTRANSLATE("Problem formats"), "Filtering", 8, 10002, -1, 70, false, false},
        {"HotkeyApps", wxTRANSLATE("Hotkeys"), "Filtering", 9, 10002, -1, 80, false, false},
        {"Advanced", wxTRANSLATE("Advanced"), nullptr, 10, 10002, -1, 90, false, false},
    };
    return table;
}

// Compares ids by content; an unknown id gives nullptr, which callers must check.
const PageOrder* FindPage(const std::string& id)
{
    for (const PageOrder& p : PageTable())
        if (id == p.id)
            return &p;
    return nullptr;
}

namespace {

std::vector<std::string> ByRank(int PageOrder::*rank)
{
    std::vector<const PageOrder*> pages;
    // A negative rank leaves the page out: "Interface" has saveRank -1 and is missing from
    // SaveOrder, which starts with "ClipPreview" (10), then "General" (20).
    for (const PageOrder& p : PageTable())
        if (p.*rank >= 0)
            pages.push_back(&p);
    // Stable, so pages of equal rank would keep their table order.
    std::stable_sort(pages.begin(), pages.end(),
                     [rank](const PageOrder* a, const PageOrder* b) { return a->*rank < b->*rank; });
    std::vector<std::string> out;
    for (const PageOrder* p : pages)
        out.emplace_back(p->id);
    return out;
}

} // namespace

std::vector<std::string> VetoOrder()
{
    return ByRank(&PageOrder::vetoRank);
}

std::vector<std::string> SaveOrder()
{
    return ByRank(&PageOrder::saveRank);
}

size_t StartPageIndex(const std::vector<std::string>& texts, const std::string& stored)
{
    if (stored.empty())
        return 0;
    // The first match wins, which matters because two pages show the text "Hotkeys".
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == stored)
            return i;
    return 0;
}

} // namespace options
