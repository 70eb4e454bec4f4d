#pragma once

// The user's keys and clicks for the in-process main window, sent from
// another client (xdotool), and the program's menus chosen by their keys.

#include "platform/GtkTheme.h"
#include "support/EventWait.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// Keys and clicks from another client, as the user's.
inline void Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = Run(argv, {}, std::chrono::seconds(10));
    ASSERT_TRUE(r.finished && r.exitCode == 0) << args.back() << ": " << r.err;
}

// The letter a menu label marks with "&", lower case.
inline wxString MnemonicOf(const wxString& label)
{
    const int at = label.Find('&');
    return at == wxNOT_FOUND || at + 1 >= int(label.length()) ? wxString() : label.Mid(size_t(at) + 1, 1).Lower();
}

// Opens the menu of the bar that holds the item `id` with its key and picks
// the item with its letter; where another item shares the letter (pressed
// on the way, one with a submenu opens it), the item is selected as the
// arrow keys would, then Enter.
inline void ChooseFromMenu(wxMenuBar* bar, int id)
{
    ASSERT_TRUE(bar);
    size_t index = 0;
    while (index < bar->GetMenuCount() && !bar->GetMenu(index)->FindChildItem(id))
        ++index;
    ASSERT_LT(index, bar->GetMenuCount()) << "no menu holds " << id;
    wxMenu* file = bar->GetMenu(index);
    const wxMenuItem* target = file->FindChildItem(id);
    ASSERT_TRUE(target);
    const wxString key = MnemonicOf(target->GetItemLabel());
    ASSERT_FALSE(key.empty());
    // Again where the keyboard had not yet reached the window.
    const auto shown = [&] { return platform::gtk::IsMenuShown(file->m_menu); };
    ASSERT_TRUE(PumpUntil([&] {
        if (!shown())
            Xdotool({"key", "alt+" + MnemonicOf(bar->GetMenuLabel(index)).utf8_string()});
        return PumpUntil(shown, std::chrono::seconds(1));
    })) << "the menu did not open";
    // Counted open: the items' states are the ones it shows.
    int same = 0, before = 0;
    for (const wxMenuItem* item : file->GetMenuItems()) {
        if (item == target)
            break;
        if (!item->IsSeparator() && item->IsEnabled())
            ++before;
    }
    for (const wxMenuItem* item : file->GetMenuItems())
        same += !item->IsSeparator() && MnemonicOf(item->GetItemLabel()) == key ? 1 : 0;
    if (same == 1) {
        Xdotool({"key", key.utf8_string()});
        return;
    }
    ASSERT_TRUE(platform::gtk::SelectMenuItem(file->m_menu, before));
    Xdotool({"key", "Return"});
}

} // namespace testsupport
