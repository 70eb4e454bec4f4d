#pragma once

// Item commands of the snippet tab, a part of the tab: delete (after
// asking), copy to another snippet tab, sort, and move up and down. Their
// dialogs are answered through the tab's hooks, which tests set.

#include <memory>

class SNDataProvider;
class SNFrame;
class SNTreeCtrl;

class SnippetItemCommands
{
public:
    // The store is read when a command runs: every load replaces it.
    SnippetItemCommands(SNFrame& tab, SNTreeCtrl& tree, const std::unique_ptr<SNDataProvider>& provider);

    // The commands' menu ids on the tab.
    void BindCommands();

    void DeleteFocused();
    bool CopyFocusedToOtherDatabase();
    void SortItems();
    void MoveFocused(bool up);

private:
    SNFrame& m_tab;
    SNTreeCtrl* m_tree;
    const std::unique_ptr<SNDataProvider>& m_provider;
};
