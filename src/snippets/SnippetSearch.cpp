/*
 * Filters the snippet tree by the text in the search box. A text change is kept in m_text and
 * starts the delay timer anew; when it fires, ApplySearch refills the tree from the text's
 * patterns, while an empty text goes straight to ClearFilter. With a filter active, the Reset and
 * Clear commands only empty the box and let the text event do the rest.
 */
#include "snippets/SnippetSearch.h"

#include "core/options/LiveOptions.h"
#include "core/history/SearchPatterns.h"
#include "kit/FluentIconButton.h"
#include "kit/FluentSearchBox.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"

#include <wx/textctrl.h>

#include <algorithm>

SnippetSearch::SnippetSearch(SNFrame& tab, SNTreeCtrl& tree, FluentSearchBox& box, FluentIconButton& clearButton,
                             const std::unique_ptr<SNDataProvider>& provider, bool& busy)
    : m_tab(tab), m_tree(&tree), m_box(&box), m_clearButton(&clearButton), m_provider(provider), m_busy(busy)
{
    // The tick goes to the tab under this id, not to this object, so BindEvents must run before
    // typing can lead to a search.
    m_timer.SetOwner(&tab, sncmd::TimerSearch);
}

void SnippetSearch::BindEvents()
{
    m_tab.Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetFilter(); }, sncmd::ResetFilter);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { ResetFilter(); }, sncmd::ResetFilter);
    m_tab.Bind(wxEVT_MENU, [this](wxCommandEvent&) { ClearFilterKeepSelection(); }, sncmd::ClearFilter);
    m_tab.Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSearchText(); }, sncmd::Search);
    m_tab.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ApplySearch(); }, sncmd::TimerSearch);
}

void SnippetSearch::OnSearchText()
{
    if (!m_tab.IsDatabaseOpen())
        return;
    m_text = m_box->GetEditor()->GetValue();
    m_tab.TrackSearchKeyboardLayout(m_text);
    if (m_text.empty()) {
        ClearFilter();
        return;
    }
    m_clearButton->Enable();
    // A running timer starts over, so the search waits for a pause in typing. The lower limit
    // turns a delay of 0 into 1 ms and keeps out -1, which wxTimer takes as the previous interval.
    m_timer.StartOnce(int(std::max<int64_t>(1, m_tab.Host().Live().IncrementalSearchDelay)));
}

void SnippetSearch::ApplySearch()
{
    m_timer.Stop();
    if (!m_tab.IsDatabaseOpen() || m_text.empty())
        return;
    const wxArrayString patterns =
        BuildLikePatterns(m_text, m_tab.GetSearchKeyboardLayout().value_or(kNoKeyboardLayout),
                          m_tab.Host().Live().SearchOtherKeyboardLayouts);
    m_busy = true;
    m_provider->FillTree(*m_tree, 0, nullptr, std::vector<wxString>(patterns.begin(), patterns.end()));
    m_busy = false;
    // A delay that ends after the user switched tabs must not pull the focus here.
    if (m_tab.Host().IsCurrentTab(&m_tab)) {
        // GTK selects a whole entry that gets the focus: the next key
        // would replace what the user typed.
        wxTextCtrl* editor = m_box->GetEditor();
        long from = 0;
        long to = 0;
        editor->GetSelection(&from, &to);
        const long caret = editor->GetInsertionPoint();
        editor->SetFocus();
        if (from != to)
            editor->SetSelection(from, to);
        else
            editor->SetInsertionPoint(caret);
    }
    // The root is not a result: 5 items count as 4. An empty tree stays at 0, where the unsigned
    // subtraction would wrap to a huge count.
    const size_t items = m_tree->GetCount() > 0 ? m_tree->GetCount() - 1 : 0;
    if (sncmd::AutoExpandResult(items, m_tab.Host().Live().AutoExpandSNTreeCount)) {
        m_tree->ExpandAllFolders();
        const wxTreeItemId first = m_tree->FindFirstSnippet();
        if (first.IsOk())
            m_tree->SelectItem(first);
    }
    m_clearButton->Enable();
}

void SnippetSearch::ClearFilter()
{
    m_timer.Stop();
    m_text.clear();
    m_tab.TrackSearchKeyboardLayout(wxString());
    if (m_tab.IsDatabaseOpen()) {
        m_busy = true;
        m_provider->FillTree(*m_tree, 0, nullptr, {});
        m_busy = false;
    }
    if (m_tree->IsShown())
        m_tree->SetFocus();
    if (m_tab.reselectId != 0) {
        const wxTreeItemId item = m_tree->FindItemById(m_tab.reselectId);
        if (item.IsOk())
            m_tree->SelectItem(item);
    }
    const wxTreeItemId selected = m_tree->GetSelection();
    if (selected.IsOk())
        m_tree->EnsureVisible(selected);
    // Used up, so that a later clear does not jump to an old item.
    m_tab.reselectId = 0;
    m_clearButton->Disable();
}

void SnippetSearch::CollapseAllAndSelect(const wxTreeItemId& item)
{
    // Collapsing comes first: EnsureVisible opens the parents of the item, and a collapse after it
    // would hide the item again.
    m_tree->CollapseAll();
    if (item.IsOk()) {
        m_tree->SelectItem(item);
        m_tree->EnsureVisible(item);
    }
}

void SnippetSearch::ResetFilter()
{
    if (IsFilterActive()) {
        // SetValue sends a text event, unlike ChangeValue, and that leads through OnSearchText to
        // ClearFilter.
        m_box->GetEditor()->SetValue(wxString());
        return;
    }
    const wxTreeItemId root = m_tree->GetRootItem();
    wxTreeItemIdValue cookie;
    CollapseAllAndSelect(root.IsOk() ? m_tree->GetFirstChild(root, cookie) : wxTreeItemId());
}

void SnippetSearch::ClearFilterKeepSelection()
{
    const wxTreeItemId item = m_tree->GetFocusedItem();
    if (IsFilterActive()) {
        const SNTreeCtrl::MyItemData* d = item.IsOk() ? m_tree->GetMyItemData(item) : nullptr;
        // Set before SetValue, whose event runs ClearFilter, which finds the item again by this id
        // after the refill; 0 means nothing to reselect.
        m_tab.reselectId = d ? int(d->id) : 0;
        m_box->GetEditor()->SetValue(wxString());
        return;
    }
    CollapseAllAndSelect(item);
}
