#pragma once

// Lookups over the main window's tab panels, kept in notebook page order.

#include <wx/string.h>

#include <vector>

class HistoryTabActions;
class MyTabFrameBase;
class SnippetTabActions;
class wxBookCtrlBase;

// The tab whose configuration group equals `group` exactly (case counts).
MyTabFrameBase* FindTabByConfigPath(const std::vector<MyTabFrameBase*>& tabs, const wxString& group);

// What a tab of one kind does; null for no tab or a tab of another kind.
HistoryTabActions* HistoryOf(MyTabFrameBase* tab);
SnippetTabActions* SnippetsOf(MyTabFrameBase* tab);

size_t CountSNTabs(const std::vector<MyTabFrameBase*>& tabs);

// The n-th snippet tab (1-based) in page order; asserts and gives null when
// there is none.
MyTabFrameBase* GetSNTabX(const std::vector<MyTabFrameBase*>& tabs, int n);

struct SnippetTabChoice
{
    MyTabFrameBase* tab;
    wxString label; // title, "     (", database path, ")"
};

// The writable snippet tabs other than `exclude`, in page order: those that
// can receive an item.
std::vector<MyTabFrameBase*> WritableSnippetTabs(const std::vector<MyTabFrameBase*>& tabs,
                                                 const MyTabFrameBase* exclude);

// The same tabs labelled for the choice dialog.
std::vector<SnippetTabChoice> SnippetTabCandidates(const std::vector<MyTabFrameBase*>& tabs,
                                                   const MyTabFrameBase* exclude);

// The tab is the selected page; with no selection, only a null tab is.
bool IsCurrentTab(wxBookCtrlBase* notebook, const MyTabFrameBase* tab);
