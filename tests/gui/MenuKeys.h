#pragma once

// A menu bar's item chosen from the keyboard, as the user does it: Alt and
// the menu's letter, then the item's letter (and Enter where an item before
// it has the same letter). Keys come from another client (xdotool).

#include "platform/GtkTheme.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <string>
#include <vector>

namespace menukeys {

inline void Press(const std::string& keys)
{
    const auto r = testsupport::Run({"xdotool", "key", keys}, {}, std::chrono::seconds(10));
    ASSERT_TRUE(r.finished && r.exitCode == 0) << keys << ": " << r.err;
}

// The letter a menu label marks with "&", lower case.
inline wxString MnemonicOf(const wxString& label)
{
    const int at = label.Find('&');
    return at == wxNOT_FOUND || at + 1 >= int(label.length()) ? wxString() : label.Mid(size_t(at) + 1, 1).Lower();
}

// Opens the bar's menu `index` with its key and picks the item `id` with
// its letter.
inline void ChooseFromMenu(wxMenuBar* bar, size_t index, int id)
{
    ASSERT_TRUE(bar);
    wxMenu* menu = bar->GetMenu(index);
    const wxMenuItem* target = menu->FindItem(id);
    ASSERT_TRUE(target);
    const wxString key = MnemonicOf(target->GetItemLabel());
    ASSERT_FALSE(key.empty());
    int same = 0, before = 0;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator() || MnemonicOf(item->GetItemLabel()) != key)
            continue;
        ++same;
        if (item == target)
            before = same - 1;
    }
    // Again where the keyboard had not yet reached the window.
    const auto shown = [&] { return platform::gtk::IsMenuShown(menu->m_menu); };
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        if (!shown())
            Press("alt+" + MnemonicOf(bar->GetMenuLabel(index)).utf8_string());
        return testsupport::PumpUntil(shown, std::chrono::seconds(1));
    })) << "the menu " << bar->GetMenuLabel(index) << " did not open";
    for (int i = 0; i <= before; ++i)
        Press(key.utf8_string());
    if (same > 1)
        Press("Return");
}

} // namespace menukeys
