// The tab panel base: what it does itself (titles, locking, the database
// state) and how it reacts to an operation a panel did not supply.

#include "core/history/DataProviderBase.h"
#include "tabs/MyTabFrameBase.h"
#include "tabs/TabList.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/log.h>

#include <functional>
#include <memory>

namespace {

using testsupport::AssertRecorder;

// Answers both state questions from plain flags, so a test puts a panel into any open or encrypted
// state without a database file. FakeTab hands this object to the base, whose state queries then
// read the flags.
class FakeProvider : public MyDataProviderBase
{
public:
    bool open = false;
    bool encrypted = false;
    bool IsOpen() override { return open; }
    bool IsEncrypted() override { return encrypted; }
};

// A panel that supplies only what the shared bodies need.
class FakeTab : public MyTabFrameBase
{
public:
    FakeTab(wxWindow* parent, const wxString& group, int kind) : MyTabFrameBase(parent, group)
    {
        // The base constructor takes no kind, so it is set here; titles and snippet counting
        // depend on it.
        ftype = kind;
    }
    // The provider is a member of the tab, so the returned pointer is valid only while the tab
    // lives and must not be deleted.
    MyDataProviderBase* GetDataProvider() override { return &provider; }
    void LoadDatabase(const wxString& password) override
    {
        // Keeps each password in call order, so a test can check both how often a reload happened
        // and with what.
        loads.push_back(password);
        provider.open = false; // no key, so it stays closed
    }
    FakeProvider provider;
    std::vector<wxString> loads;
};

// Widgets are held by raw pointer because wxWidgets parents own their children: destroying the
// frame takes the notebook and its panels with it, so tests don't delete panels themselves.
class TabBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Kestrivon");
        book = new wxAuiNotebook(frame, 10001);
    }
    void TearDown() override { frame->Destroy(); }

    wxFrame* frame = nullptr;
    wxAuiNotebook* book = nullptr;
};

} // namespace

TEST_F(TabBaseTest, OperationsAPanelMustSupplyAssertAndDoNothing)
{
    auto* tab = new MyTabFrameBase(book, "/Tab/3");
    EXPECT_EQ(tab->GetConfigPath(), "/Tab/3");
    EXPECT_EQ(tab->GetKind(), 0);
    EXPECT_EQ(tab->GetToolBar(), nullptr);
    EXPECT_EQ(tab->GetSearchBox(), nullptr);

    // Each name only labels a failure. A call that returns something checks the result inside its
    // lambda, as GetTree does.
    const std::pair<const char*, std::function<void()>> asserting[] = {
        {"CreateToolBar", [&] { tab->CreateToolBar(); }},
        {"UpdateMenuIcons", [&] { tab->UpdateMenuIcons(); }},
        {"ActivatePanel", [&] { tab->ActivatePanel(true); }},
        {"ShowTooltipForCurrentItem", [&] { tab->ShowTooltipForCurrentItem(); }},
        {"ShowTooltipForItem", [&] { tab->ShowTooltipForItem(wxTreeItemId()); }},
        {"StartWork", [&] { tab->StartWork(); }},
        {"LoadDatabase", [&] { tab->LoadDatabase("pw"); }},
        {"SetFocusToTree", [&] { tab->SetFocusToTree(); }},
        {"ApplySearch", [&] { tab->ApplySearch(); }},
        {"ApplyInterfaceSettings", [&] { tab->ApplyInterfaceSettings(false); }},
        {"GetTree", [&] { EXPECT_EQ(tab->GetTree(), nullptr); }},
    };
    for (const auto& [name, call] : asserting) {
        // Both recorders are made anew for each call, so comparing with a one-element list proves
        // that this call asserted exactly once, with nothing carried over from the one before.
        AssertRecorder asserts;
        testsupport::LogCapture log;
        call();
        EXPECT_EQ(asserts.Messages(), std::vector<wxString>{"MyTabFrameBase !!!"}) << name;
        EXPECT_TRUE(log.Errors().empty()) << name;
    }

    // Error records instead of assertions; the state answers follow from
    // the missing provider.
    const std::pair<const char*, std::function<void()>> logging[] = {
        {"SetReadOnly", [&] { tab->SetReadOnly(true); }},
        {"GetDataProvider", [&] { EXPECT_EQ(tab->GetDataProvider(), nullptr); }},
        {"IsDatabaseOpen", [&] { EXPECT_FALSE(tab->IsDatabaseOpen()); }},
        {"IsDatabaseEncrypted", [&] { EXPECT_FALSE(tab->IsDatabaseEncrypted()); }},
        {"IsDatabaseWritable", [&] { EXPECT_FALSE(tab->IsDatabaseWritable()); }},
    };
    for (const auto& [name, call] : logging) {
        AssertRecorder asserts;
        testsupport::LogCapture log;
        call();
        EXPECT_TRUE(asserts.Messages().empty()) << name;
        // Exactly one error is allowed, so even IsDatabaseWritable, which depends on more than one
        // condition, may report the missing provider only once.
        EXPECT_EQ(log.Errors(), std::vector<wxString>{"MyTabFrameBase !!!"}) << name;
    }
    EXPECT_FALSE(tab->IsReadOnly()) << "the base's SetReadOnly changes nothing";

    tab->SetDatabasePath("/srv/clips.db");
    EXPECT_EQ(tab->GetDatabasePath(), "/srv/clips.db");
    // Feeds the getter's result back into the setter, which must keep the path even if the
    // argument refers to its own field.
    tab->SetDatabasePath(tab->GetDatabasePath());
    EXPECT_EQ(tab->GetDatabasePath(), "/srv/clips.db");
    tab->Destroy();
}

TEST_F(TabBaseTest, DynamicCreationMakesNoRealTab)
{
    AssertRecorder asserts;
    // wxWidgets finds the class by its registered name and default-constructs it. The object has
    // no parent window, so the unique_ptr has to own it.
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("MyTabFrameBase"));
    ASSERT_TRUE(made);
    // The default constructor asserts once but still leaves a usable object with a config path.
    EXPECT_EQ(asserts.Messages(), std::vector<wxString>{"???"});
    EXPECT_EQ(static_cast<MyTabFrameBase*>(made.get())->GetConfigPath(), "/Tab/1");
}

TEST_F(TabBaseTest, TitlesAndCaptions)
{
    auto* history = new FakeTab(book, "/Tab/1", MyTabFrameBase::MFB_CH);
    auto* snippets = new FakeTab(book, "/Tab/2", MyTabFrameBase::MFB_SN);

    // Not a page yet: the title is kept, no caption changes.
    history->SetTabTitle("");
    // The kind picks the default title: MFB_CH gives "Clipboard history", MFB_SN gives "Snippets".
    EXPECT_EQ(history->GetTabTitle(), "Clipboard history");
    snippets->SetTabTitle("");
    EXPECT_EQ(snippets->GetTabTitle(), "Snippets");
    EXPECT_EQ(frame->GetTitle(), "Kestrivon");

    // The last argument selects the page, so history is current at index 0 and snippets waits in
    // the background at index 1.
    book->AddPage(history, history->GetTabTitle(), true);
    book->AddPage(snippets, snippets->GetTabTitle(), false);
    history->SetTabTitle("Work");
    EXPECT_EQ(book->GetPageText(0), "Work");
    EXPECT_EQ(frame->GetTitle(), "Kestrivon") << "a history tab leaves the window title to its view";

    snippets->SetTabTitle("Code");
    EXPECT_EQ(book->GetPageText(1), "Code");
    EXPECT_EQ(frame->GetTitle(), "Kestrivon") << "not the current page";

    book->SetSelection(1);
    snippets->SetTabTitle("");
    EXPECT_EQ(book->GetPageText(1), "Snippets");
    // The frame title changes only now, when the tab is both of the snippet kind and the current
    // page.
    EXPECT_EQ(frame->GetTitle(), "Kestrivon: Snippets");
}

TEST_F(TabBaseTest, LockingAndDatabaseState)
{
    auto* tab = new FakeTab(book, "/Tab/1", MyTabFrameBase::MFB_SN);
    book->AddPage(tab, "x");
    // Only a database that is open and also encrypted is reloaded by locking; the other three
    // combinations must leave it alone.
    const struct
    {
        bool open;
        bool encrypted;
        bool reloads;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        // The flags are set again each round because the fake LoadDatabase closes the provider:
        // after the first case open is false, yet the second needs it true.
        tab->provider.open = c.open;
        tab->provider.encrypted = c.encrypted;
        tab->loads.clear();
        // The state is queried before LockDatabase, which may change it.
        EXPECT_EQ(tab->IsDatabaseOpen(), c.open);
        EXPECT_EQ(tab->IsDatabaseEncrypted(), c.encrypted);
        tab->LockDatabase();
        EXPECT_EQ(tab->loads, c.reloads ? std::vector<wxString>{""} : std::vector<wxString>{})
            << "open " << c.open << " encrypted " << c.encrypted;
    }

    // The base's SetReadOnly only logs an error, so this subclass really sets the flag to reach
    // the read-only state.
    struct ReadOnlyTab : FakeTab
    {
        using FakeTab::FakeTab;
        void SetReadOnly(bool on) override { m_readOnly = on; }
    };
    auto* ro = new ReadOnlyTab(book, "/Tab/2", MyTabFrameBase::MFB_SN);
    book->AddPage(ro, "y");
    ro->provider.open = true;
    EXPECT_TRUE(ro->IsDatabaseWritable());
    ro->SetReadOnly(true);
    EXPECT_TRUE(ro->IsReadOnly());
    EXPECT_TRUE(ro->IsDatabaseOpen());
    // Writable means open and not read-only; the database is still open here, so the flag alone
    // decides.
    EXPECT_FALSE(ro->IsDatabaseWritable());
}

TEST_F(TabBaseTest, TabLookups)
{
    AssertRecorder asserts;
    // With no page selected, a null tab counts as current; once a page is selected, it no longer
    // does.
    EXPECT_TRUE(IsCurrentTab(book, nullptr)) << "no page, no tab";

    auto make = [&](const char* group, int kind, const char* title, const char* path, bool open) {
        auto* tab = new FakeTab(book, group, kind);
        tab->SetDatabasePath(path);
        tab->provider.open = open;
        book->AddPage(tab, title);
        // AddPage sets only the notebook's caption; the tab's own title has to be set separately.
        tab->SetTabTitle(title);
        return tab;
    };
    FakeTab* history = make("/Tab/1", MyTabFrameBase::MFB_CH, "History", "/d/tovel.db", true);
    FakeTab* code = make("/Tab/2", MyTabFrameBase::MFB_SN, "Code", "/d/code.sdb", true);
    FakeTab* locked = make("/Tab/3", MyTabFrameBase::MFB_SN, "Locked", "/d/locked.sdb", false);
    // "/Tab/10" begins with "/Tab/1", so a lookup that compared prefixes could confuse the two.
    FakeTab* notes = make("/Tab/10", MyTabFrameBase::MFB_SN, "Notes", "/d/notes.sdb", true);
    const std::vector<MyTabFrameBase*> tabs{history, code, locked, notes};

    EXPECT_EQ(FindTabByConfigPath(tabs, "/Tab/2"), code);
    EXPECT_EQ(FindTabByConfigPath(tabs, "/Tab/10"), notes);
    // Paths must match whole and in the same case: neither a trailing slash nor a lower-case "tab"
    // finds anything.
    EXPECT_EQ(FindTabByConfigPath(tabs, "/Tab/1/"), nullptr);
    EXPECT_EQ(FindTabByConfigPath(tabs, "/tab/1"), nullptr);

    EXPECT_EQ(CountSNTabs(tabs), 3u);
    // Numbers start at 1 and count snippet tabs only, closed ones included: history is skipped, so
    // 1 is code, 2 is locked and 3 is notes.
    EXPECT_EQ(GetSNTabX(tabs, 1), code);
    EXPECT_EQ(GetSNTabX(tabs, 3), notes);
    EXPECT_TRUE(asserts.Messages().empty());
    EXPECT_EQ(GetSNTabX(tabs, 4), nullptr);
    EXPECT_EQ(asserts.Messages(), std::vector<wxString>{"???" "?!"});

    auto labels = [](const std::vector<SnippetTabChoice>& choices) {
        wxString out;
        for (const auto& c : choices)
            out << c.label << ";";
        return out;
    };
    // History is left out for its kind and locked because its database is closed; the second
    // argument names a tab to exclude as well.
    EXPECT_EQ(labels(SnippetTabCandidates(tabs, nullptr)), "Code     (/d/code.sdb);Notes     (/d/notes.sdb);");
    EXPECT_EQ(labels(SnippetTabCandidates(tabs, code)), "Notes     (/d/notes.sdb);");

    book->SetSelection(1);
    EXPECT_TRUE(IsCurrentTab(book, code));
    EXPECT_FALSE(IsCurrentTab(book, history));
    EXPECT_FALSE(IsCurrentTab(book, nullptr));
}
