// Keys of the history tab: the panel and its controls hand their key-down
// events here; HistoryKeys decides, this file carries the answer out.

#include "history/CHFrame.h"

#include "core/options/LiveOptions.h"
#include "core/history/HistoryKeys.h"
#include "core/history/LabelList.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "kit/GuiHelpers.h"
#include "kit/SearchTyping.h"
#include "platform/Input.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

using historykeys::Action;
using historykeys::Source;

void CHFrame::BindKeys()
{
    BindRecursively(this, wxID_ANY, wxEVT_KEY_DOWN, &CHFrame::OnKeyDown, this);
    m_tree->Bind(wxEVT_CHAR, &CHFrame::OnListChar, this);
}

void CHFrame::OnListChar(wxKeyEvent& event)
{
    // Typing in the list searches: the typed character (any layout, with
    // its case) goes on in the search box, which takes the focus.
    if (!TypeCharInto(m_searchRow->Editor(), event))
        event.Skip();
}

void CHFrame::SelectAllRows()
{
    m_tree->SelectChildren(m_tree->GetRootItem());
    Host().HidePreview();
}

void CHFrame::OnKeyDown(wxKeyEvent& event)
{
    auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
    historykeys::KeyInput in;
    in.keyCode = event.GetKeyCode();
    in.modifiers = KeyModifiers(event);
    // With Shift the toolkit may name a digit key by what Shift types on it
    // when another key types that too ("(" for 9 beside the keypad's
    // parenthesis): the key itself says which digit it is.
    if (event.ShiftDown()) {
        const int key = platform::input::VirtualKeyOfKeycode(int(event.GetRawKeyFlags()));
        if (key >= '0' && key <= '9')
            in.keyCode = key;
    }
    in.source = from == m_tree ? Source::List : m_searchRow->KeySource(from);
    const LiveOptions& live = Host().Live();
    in.useShortcuts = live.UseShortcutsCH;
    in.shortcutList = live.ShortcutList;
    in.pastingIsDefault = live.PastingClipIsDefaultAction;
    in.godMode = live.GodMode;
    in.searchPending = IsSearchPending();
    in.runningSearch = IsSearchRunning();
    in.moreRowsChecked = m_menus->IsChecked(historycmd::ClipCountLess);
    in.labels = labels::Parse(labelsText).size();

    const historykeys::KeyResult r = historykeys::Decide(in);
    switch (r.action) {
    case Action::Skip:
        event.Skip();
        return;
    case Action::Consume:
        return;
    case Action::PasteIntoSearch:
        m_searchRow->Editor()->SetFocus();
        m_searchRow->Editor()->Paste();
        return;
    case Action::Shortcut: {
        const wxTreeItemId row = m_tree->GetItemForShortcutX(r.shortcut);
        if (!row.IsOk()) {
            wxFAIL_MSG("Wrong item for shortcut ???");
            event.Skip();
            return;
        }
        m_tree->SelectAndShowItem(row, true);
        if (live.PasteAfterShrortcutCH) {
            auto* activated = new wxTreeEvent(wxEVT_TREE_ITEM_ACTIVATED, m_tree->GetId());
            activated->SetEventObject(m_tree);
            activated->SetItem(row);
            m_tree->GetEventHandler()->QueueEvent(activated);
        }
        return;
    }
    case Action::SelectAll:
        SelectAllRows();
        return;
    case Action::QueueCommand:
        GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, r.id));
        return;
    case Action::QueueButton: {
        auto* click = new wxCommandEvent(wxEVT_BUTTON, r.id);
        click->SetEventObject(m_searchRow->FindWindow(r.id));
        GetEventHandler()->QueueEvent(click);
        return;
    }
    case Action::PageSelect: {
        if (wxWindow::FindFocus() != m_tree)
            m_tree->SetFocus();
        const int rows = std::max(1, m_tree->GetRowsPerPage());
        wxWindowUpdateLocker freeze(m_tree);
        for (int i = 0; i < rows - 1; ++i) {
            wxKeyEvent step(wxEVT_KEY_DOWN);
            step.m_keyCode = r.down ? WXK_DOWN : WXK_UP;
            step.m_shiftDown = true;
            step.SetEventObject(m_tree);
            // This handler skips Shift+Up/Down, so the list's own movement extends the selection.
            m_tree->GetEventHandler()->ProcessEvent(step);
        }
        return;
    }
    case Action::HidePreview:
        Host().HidePreview();
        return;
    case Action::ShowPreview:
        ShowTooltipForCurrentItem();
        return;
    case Action::ApplySearch:
        ApplySearch();
        return;
    case Action::FocusList:
        m_tree->SetFocus();
        return;
    case Action::TypeToSearch:
        if (in.keyCode > ' ' && in.keyCode < WXK_DELETE) {
            // A character key: the character event that follows carries what
            // the layout and Shift make of it (OnListChar).
            event.Skip();
            return;
        }
        TypeKeyInto(m_searchRow->Editor(), event);
        return;
    case Action::Statistics:
        CallAfter([this] { m_clipCommands->ShowStatistics(); });
        return;
    case Action::SwitchLanguage:
    case Action::SwitchTheme:
        // Restarts come with the options.
        event.Skip();
        return;
    }
}
