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
// the item with its letter; where an item before it shares the letter, the
// letter is pressed until the item is reached, then Enter.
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
    int same = 0, before = 0;
    for (const wxMenuItem* item : file->GetMenuItems()) {
        if (item->IsSeparator() || MnemonicOf(item->GetItemLabel()) != key)
            continue;
        ++same;
        if (item == target)
            before = same - 1;
    }
    // Again where the keyboard had not yet reached the window.
    const auto shown = [&] { return platform::gtk::IsMenuShown(file->m_menu); };
    ASSERT_TRUE(PumpUntil([&] {
        if (!shown())
            Xdotool({"key", "alt+" + MnemonicOf(bar->GetMenuLabel(index)).utf8_string()});
        return PumpUntil(shown, std::chrono::seconds(1));
    })) << "the menu did not open";
    for (int i = 0; i <= before; ++i)
        Xdotool({"key", key.utf8_string()});
    if (same > 1)
        Xdotool({"key", "Return"});
}

} // namespace testsupport
