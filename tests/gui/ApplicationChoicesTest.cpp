// The advanced search's application list on a real tab: read when the box
// is first shown (a clip stored after the start is in it), and at start
// when the box is shown from the start; a history opened again is read
// again.

#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "db/HistoryTestUtil.h"
#include "history/CHFrame.h"
#include "kit/FluentSearchBox.h"
#include "support/EventWait.h"
#include "support/HistoryTabFixture.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

namespace {

using testsupport::PumpUntil;

class ApplicationChoicesTab : public testsupport::HistoryTabFixture
{
protected:
    void SetUp() override
    {
        HistoryTabFixture::SetUp();
        wxFileName::Mkdir(wxFileName(DatabasePath()).GetPath(), 0700, wxPATH_MKDIR_FULL);
        Store({{"first", "editor"}, {"second", "Browser"}, {"third", "editor"}, {"no name", ""}});
    }

    // Stored through a connection of its own, as another copy would.
    void Store(const std::vector<std::pair<const char*, const char*>>& clips)
    {
        MyDataProvider p;
        ASSERT_TRUE(p.Open(DatabasePath(), wxString()));
        DuplicateList none(0, nullptr);
        for (const auto& [text, app] : clips)
            ASSERT_GE(p.AddNewLogEntry(historytest::TextClip(text, app), &none, false), 0);
    }

    // The id is the box's editor's.
    FluentSearchBox* Box() const
    {
        wxWindow* editor = tab->FindWindow(HistorySearchRow::ID_SEARCH_APP);
        return editor ? dynamic_cast<FluentSearchBox*>(editor->GetParent()) : nullptr;
    }

    void ToggleAdvancedSearch()
    {
        wxCommandEvent ev(wxEVT_MENU, historycmd::AdvancedSearch);
        ev.SetEventObject(tab);
        tab->GetEventHandler()->ProcessEvent(ev);
    }

    static wxArrayString Names(std::initializer_list<const char*> names)
    {
        wxArrayString out;
        for (const char* n : names)
            out.Add(n);
        return out;
    }
};

TEST_F(ApplicationChoicesTab, TheListIsReadWhenTheBoxIsFirstShown)
{
    m_live.AdvancedSearch = false;
    StartTab(wxSize(420, 420));
    ASSERT_TRUE(tab->IsDatabaseOpen());
    ASSERT_TRUE(Box());
    EXPECT_FALSE(Box()->IsShown());
    EXPECT_TRUE(Box()->GetChoices().empty());

    // Stored after the start: only a list read at the first show holds it.
    Store({{"fourth", "terminal"}});
    ToggleAdvancedSearch();
    ASSERT_TRUE(Box()->IsShown());
    const wxArrayString expected = Names({"Browser", "editor", "terminal"});
    EXPECT_TRUE(PumpUntil([&] { return Box()->GetChoices() == expected; }))
        << Box()->GetChoices().size() << " names";

    // Hidden and shown again without a change: the list stays as it is.
    ToggleAdvancedSearch();
    ToggleAdvancedSearch();
    EXPECT_EQ(Box()->GetChoices(), expected);
}

TEST_F(ApplicationChoicesTab, ShownFromTheStartTheListIsReadAtStartAndOnEachOpening)
{
    m_live.AdvancedSearch = true;
    StartTab(wxSize(420, 420));
    ASSERT_TRUE(tab->IsDatabaseOpen());
    ASSERT_TRUE(Box());
    ASSERT_TRUE(Box()->IsShown());
    EXPECT_TRUE(PumpUntil([&] { return Box()->GetChoices() == Names({"Browser", "editor"}); }))
        << Box()->GetChoices().size() << " names";

    Store({{"fourth", "terminal"}});
    tab->LoadDatabase(wxString());
    ASSERT_TRUE(tab->IsDatabaseOpen());
    EXPECT_TRUE(PumpUntil([&] { return Box()->GetChoices() == Names({"Browser", "editor", "terminal"}); }))
        << Box()->GetChoices().size() << " names";
}

} // namespace
