#pragma once

// The search of a snippet tab, a part of the tab: the text typed in the
// tab's search box, applied after the typing delay, and the Reset and
// Clear commands that give the whole tree back.

#include <wx/string.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <memory>

class FluentIconButton;
class FluentSearchBox;
class SNDataProvider;
class SNFrame;
class SNTreeCtrl;

class SnippetSearch
{
public:
    // busy: the tab's flag that its tree is being refilled.
    SnippetSearch(SNFrame& tab, SNTreeCtrl& tree, FluentSearchBox& box, FluentIconButton& clearButton,
                  const std::unique_ptr<SNDataProvider>& provider, bool& busy);

    // The box's text and the Reset and Clear buttons and commands.
    void BindEvents();
    void ApplySearch();
    // An empty text clears the filter at once.
    void ClearFilter();
    // Reset: with a filter the box is emptied; without, the tree collapses
    // to its first item.
    void ResetFilter();
    // Clear: as Reset, but the focused item stays selected.
    void ClearFilterKeepSelection();
    // The typing delay ends without a search.
    void StopTyping() { m_timer.Stop(); }

    bool IsFilterActive() const { return !m_text.empty(); }
    bool IsSearchPending() const { return m_timer.IsRunning(); }

private:
    void OnSearchText();
    void CollapseAllAndSelect(const wxTreeItemId& item);

    SNFrame& m_tab;
    SNTreeCtrl* m_tree;
    FluentSearchBox* m_box;
    FluentIconButton* m_clearButton;
    const std::unique_ptr<SNDataProvider>& m_provider;
    bool& m_busy;
    wxString m_text;
    wxTimer m_timer;
};
