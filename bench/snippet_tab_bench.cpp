// A snippet tab over 10,000 snippets in 1,000 folders (one folder holds
// 1,000 items): opening the tab (load, fill, first paint), a search with
// its repaint, and expanding the big folder with its repaint. Needs a
// display: run it inside scripts/headless-session or on your desktop.

#include "gui_bench.h"
#include "core/snippets/SNDataProvider.h"
#include "db/SQLite.h"
#include "kit/UiThemeSetup.h"
#include "tabs/TabHost.h"
#include "snippets/SNFrame.h"
#include "snippets/SNTreeCtrl.h"
#include "core/program/ConfigStore.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdio>

namespace {

// Set by main and MakeStore before the benchmarks run, because Google Benchmark calls the
// functions with nothing but its state. BenchHost reads the path from here when a tab asks for its
// database.
wxFrame* g_frame = nullptr;
wxString g_path;

class BenchHost : public NullTabHost
{
public:
    wxString DatabasePathOf(const wxString&, long) const override { return g_path; }
    // There is one tab at a time and it counts as the current one, whichever is asked about.
    bool IsCurrentTab(const MyTabFrameBase*) const override { return true; }
};
BenchHost g_host;

// Empties the event queue, then gives idle handlers one turn, which is also when windows waiting
// for deletion are deleted. It does not wait for events still to come.
void Pump()
{
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

// 999 folders of 9 items, one of 1,000, and 9 top-level items: 10,000 snippets.
void MakeStore()
{
    g_path = wxFileName::CreateTempFileName("snbench") + ".sdb";
    wxSQLite3::Database db;
    db.Open(g_path);
    db.ExecuteUpdate("CREATE TABLE common(id INTEGER PRIMARY KEY AUTOINCREMENT,pid INTEGER not null default 0,"
                     "pos INTEGER not null default 1000,type INTEGER not null default 2,name TEXT not null "
                     "default '',data TEXT not null default '',description TEXT not null default '');");
    // One transaction around the 11,000 rows; otherwise each insert would be committed to disk on
    // its own.
    db.ExecuteUpdate("BEGIN");
    wxSQLite3::Statement st = db.PrepareStatement("INSERT INTO common (pid, pos, type, name, data) VALUES (?,?,?,?,?)");
    // Gives back the new row's id, which the items need as their pid, so a folder has to be added
    // before its contents.
    auto add = [&](int64_t pid, int pos, int type, const wxString& name) {
        st.BindInt64(1, pid);
        st.Bind(2, pos);
        st.Bind(3, type);
        st.Bind(4, name);
        st.Bind(5, "Dear customer, thank you for the message of " + name + ". Regards");
        st.ExecuteUpdate();
        st.Reset();
        return db.GetLastRowId();
    };
    int snippets = 0;
    for (int f = 0; f < 1000; ++f) {
        const int64_t folder = add(0, f + 1, SNT_FOLDER, wxString::Format("Folder %d", f));
        // Folder 0 has 1,000 items and the other 999 have 9, which makes 1,000 + 8,991 = 9,991
        // snippets. The loop after this one adds the 9 still missing from 10,000.
        const int items = f == 0 ? 1000 : 9;
        for (int i = 0; i < items; ++i, ++snippets)
            add(folder, i + 1, SNT_TEXT, wxString::Format("Reply %d of folder %d", i, f));
    }
    for (int i = 0; snippets < 10000; ++i, ++snippets)
        add(0, 1001 + i, SNT_TEXT, wxString::Format("Top item %d", i));
    db.ExecuteUpdate("COMMIT");
    db.Close();
}

// Draws into a bitmap, so the time does not depend on when the window system asks for a paint.
// Gives back the result of DrawRows, which is reported as the rows painted.
size_t PaintTree(SNTreeCtrl* tree)
{
    wxSize size = tree->GetClientSize();
    // A bitmap needs a size above zero, so a tree that has not been laid out yet is drawn at 400
    // by 600.
    if (size.x <= 0 || size.y <= 0)
        size = wxSize(400, 600);
    wxBitmap bmp(size);
    wxMemoryDC dc(bmp);
    return tree->DrawRows(dc, wxRect(size));
}

// The host must be set before StartWork, since it supplies the database path. The tab also gets
// its size before that, so the first paint has a real area to fill.
SNFrame* OpenTab()
{
    auto* tab = new SNFrame(g_frame, "/Tab/1");
    tab->SetHost(&g_host);
    g_frame->GetSizer()->Add(tab, 1, wxEXPAND);
    g_frame->Layout();
    tab->SetSize(g_frame->GetClientSize());
    tab->StartWork();
    return tab;
}

void CloseTab(SNFrame* tab)
{
    // Taken out of the sizer first, so the sizer keeps no pointer to a deleted window when the
    // next tab is added.
    g_frame->GetSizer()->Detach(tab);
    tab->Destroy();
    Pump();
}

// Load, fill and the first paint of the rows in view.
void OpenSnippetTab(benchmark::State& state)
{
    size_t rows = 0;
    for (auto _ : state) {
        SNFrame* tab = OpenTab();
        rows = PaintTree(tab->GetSnTree());
        // Closing the tab is not part of opening it, so the clock stands still until it is gone.
        state.PauseTiming();
        state.counters["items"] = double(tab->GetSnTree()->GetCount() - 1);
        CloseTab(tab);
        state.ResumeTiming();
    }
    state.counters["rows_painted"] = double(rows);
}
BENCHMARK(OpenSnippetTab)->Unit(benchmark::kMillisecond)->Iterations(10);

// A search that matches 11 of 10,000 snippets (names and texts), refill and repaint.
void SearchAndRepaint(benchmark::State& state)
{
    SNFrame* tab = OpenTab();
    Pump();
    // The names run on from the folder number, so as a substring the first text fits folder 99 and
    // folders 990 to 999, which gives 11. The second fits the replies of folders 5, 50 to 59 and
    // 500 to 599: 111 folders of 9, or 999 replies.
    const wxString texts[] = {"Reply 7 of folder 99", "folder 5"};
    const wxString text = texts[state.range(0)];
    for (auto _ : state) {
        // ChangeValue sends no text event, unlike SetValue, so the event is built by hand below.
        // ApplySearch is then called directly, which keeps the timer's delay out of the result.
        tab->GetSearchEditor()->ChangeValue(text);
        // What the text-change handler hands the search when the timer ends.
        wxCommandEvent change(wxEVT_TEXT, sncmd::Search);
        tab->GetEventHandler()->ProcessEvent(change);
        tab->ApplySearch();
        PaintTree(tab->GetSnTree());
        state.PauseTiming();
        state.counters["items"] = double(tab->GetSnTree()->GetCount() - 1);
        state.ResumeTiming();
    }
    CloseTab(tab);
}
BENCHMARK(SearchAndRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Expanding the folder of 1,000 items and repainting the rows in view.
void ExpandBigFolder(benchmark::State& state)
{
    SNFrame* tab = OpenTab();
    Pump();
    SNTreeCtrl* tree = tab->GetSnTree();
    wxTreeItemIdValue cookie;
    // Folder 0, the one with 1,000 items, was stored at position 1 and is taken to be the first
    // child of the root.
    const wxTreeItemId big = tree->GetFirstChild(tree->GetRootItem(), cookie);
    for (auto _ : state) {
        tree->Expand(big);
        PaintTree(tree);
        state.PauseTiming();
        // Collapsed again off the clock, so the next round has something to expand.
        tree->Collapse(big);
        state.ResumeTiming();
    }
    state.counters["children"] = double(tree->GetChildrenCount(big, false));
    CloseTab(tab);
}
BENCHMARK(ExpandBigFolder)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchgui::Session gui;
    if (!gui.Start(argc, argv))
        return 1;
    MakeStore();
    // Settings and backups stay out of the user's files.
    delete wxConfigBase::Set(new ConfigStore);
    wxConfigBase::Get()->Write("/Options/Backup/SnippetsBackupPath", wxFileName::GetTempDir() + "/snbench-backups");
    g_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(420, 640));
    g_frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    g_frame->Show();
    // Up to 200 rounds with a 10 ms sleep, so about 2 s. If the window is not on screen by then,
    // the benchmarks start anyway.
    for (int i = 0; i < 200 && !g_frame->IsShownOnScreen(); ++i) {
        Pump();
        wxMilliSleep(10);
    }
    benchmark::RunSpecifiedBenchmarks();
    g_frame->Destroy();
    // The frame is deleted in this idle turn, before its database file is removed and the toolkit
    // ends.
    Pump();
    wxRemoveFile(g_path);
    benchgui::EndToolkit();
    return 0;
}
