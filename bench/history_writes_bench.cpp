// The history tab's own changes made while its background search reads a
// large history: star, label, remove the label, edit the title, move and
// delete, each through the tab's command at a chosen moment of a search for
// a text no clip holds (every row is read), in the headless session:
//   scripts/headless-session build/bench/bench_history_writes_bench
// Each change is judged once the tab is idle again: stored (the file holds
// it), lost (it does not), told (the window took it for another program's
// lock, or logged an error). Run it beside six busy loops to see the load
// the search's thread meets:
//   for c in 2 3 4 5 6 7; do taskset -c $c sh -c 'while :; do :; done' & done
// KESTRIVON_BENCH_CLIPS sets the size of the generated history (100,000),
// KESTRIVON_BENCH_ROUNDS the rounds of each change (20).

#include "gui_bench.h"
#include "history_gen.h"

#include "core/history/FilterHelper.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "core/options/LiveOptions.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/HistoryClipCommands.h"
#include "history/HistorySearchRow.h"
#include "history/HistoryStars.h"
#include "history/HistoryViews.h"
#include "tools/EditClipDlg.h"
#include "core/program/ConfigFile.h"

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts the errors the tab logs; they would reach the user.
class ErrorCount : public wxLog
{
public:
    int errors = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Error) {
            ++errors;
            std::fprintf(stderr, "  logged: %s\n", msg.utf8_string().c_str());
        }
    }
};

struct Row
{
    int starred = 0;
    wxString tags;
    wxString title;
};

// What the file holds for a clip, read on a connection of its own; nothing
// when the clip is gone.
std::optional<Row> Stored(const wxString& file, int id)
{
    HistoryDatabaseConnection db;
    db.Open(file, wxString(), SQLITE_OPEN_READONLY);
    db.SetBusyTimeout(5000);
    wxSQLite3::ResultSet rs =
        db.ExecuteQuery(wxString::Format("SELECT starred, tags, title FROM log WHERE id = %d;", id));
    if (!rs.NextRow())
        return std::nullopt;
    return Row{rs.GetInt(0), rs.GetString(1), rs.GetString(2)};
}

struct Kind
{
    const char* name;
    // Makes the change on the selected row (clip `id`); false when the tab
    // refused it at once (the command did nothing).
    std::function<bool(CHFrame& tab, int id, int round)> change;
    // Whether the file holds it.
    std::function<bool(const wxString& file, int id, int round)> stored;
    bool afterSearchStopped = false; // made right after the search was stopped
};

wxString NewTitle(int round)
{
    return wxString::Format("edited %d", round);
}

const Kind kKinds[] = {
    {"star",
     [](CHFrame& tab, int, int) {
         tab.Stars().SetStarredForSelection(1, wxString());
         return true;
     },
     [](const wxString& file, int id, int) {
         const auto row = Stored(file, id);
         return row && row->starred == 1;
     }},
    {"label",
     [](CHFrame& tab, int, int) {
         tab.Stars().SetStarredForSelection(1, "Work");
         return true;
     },
     [](const wxString& file, int id, int) {
         const auto row = Stored(file, id);
         return row && row->starred == 1 && row->tags.Contains(",Work,");
     }},
    {"remove star",
     [](CHFrame& tab, int, int) {
         tab.Stars().SetStarredForSelection(0, wxString());
         return true;
     },
     [](const wxString& file, int id, int) {
         const auto row = Stored(file, id);
         return row && row->starred == 0 && row->tags == ",";
     }},
    {"edit title",
     [](CHFrame& tab, int id, int round) {
         EditClipDlg* editor = EditClipDlg::FindOpen(&tab, id);
         if (!editor)
             return false;
         editor->GetTitleField()->SetValue(NewTitle(round));
         editor->SaveTitle();
         return true;
     },
     [](const wxString& file, int id, int round) {
         const auto row = Stored(file, id);
         return row && row->title == NewTitle(round);
     }},
    {"move down",
     [](CHFrame& tab, int, int) { return tab.ClipCommands().MoveSelection(true); },
     // The clip of the row below took the id.
     [](const wxString& file, int id, int) {
         const auto row = Stored(file, id);
         return row && row->title.StartsWith("moved ");
     },
     true},
    {"delete",
     [](CHFrame& tab, int, int) {
         tab.ClipCommands().DeleteSelection();
         return true;
     },
     [](const wxString& file, int id, int) { return !Stored(file, id); }},
};

// Changes the store keeps until its search has let go of the file (none in
// a build that made them at once or never).
template <class Provider>
auto HeldChanges(Provider& provider, int) -> decltype(provider.HasHeldChanges())
{
    return provider.HasHeldChanges();
}
template <class Provider>
bool HeldChanges(Provider&, long)
{
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    benchgui::Session session;
    if (!session.Start(argc, argv))
        return 1;
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
        std::fprintf(stderr, "  assert %s:%d %s %s\n", file.utf8_string().c_str(), line, cond.utf8_string().c_str(),
                     msg.utf8_string().c_str());
    });
    const char* roundsText = std::getenv("KESTRIVON_BENCH_ROUNDS");
    const int rounds = roundsText ? std::atoi(roundsText) : 20;
    RegisterUnicodeSqlExtension();
    historygen::Options options;
    if (const char* clips = std::getenv("KESTRIVON_BENCH_CLIPS"))
        options.clips = std::atoi(clips);
    const std::string source = historygen::EnsureHistoryFile(options);
    const std::string work = source + ".writes-bench.db";
    wxCopyFile(wxString::FromUTF8(source), wxString::FromUTF8(work), true);
    const wxString file = wxString::FromUTF8(work);

    wxConfigBase* config = OpenConfigFile(wxString::FromUTF8(source + ".writes-bench.cfg")).release();
    delete wxConfigBase::Set(config);
    config->Write("/Tab/1/type", 1);
    config->Write("/Tab/1/DBPath", file);
    config->Write("/Tab/1/CountStoredItems", 10000000);
    LiveOptions live;
    live.MonitorClipBoard = false;
    live.ShowTooltipInMainWindow = false;
    SetLiveOptions(&live);
    auto* errors = new ErrorCount;
    delete wxLog::SetActiveTarget(errors);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(460, 640));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    auto* tab = new CHFrame(frame, "/Tab/1", wxID_ANY);
    sizer->Add(tab, 1, wxEXPAND);
    tab->ApplyInterfaceSettings(false);
    tab->StartWork();
    frame->Show();
    frame->Layout();
    tab->SetConfirm([](const wxString&) { return true; });
    tab->SetShowMessage([](const wxString& m) { std::fprintf(stderr, "  message: %s\n", m.utf8_string().c_str()); });

    const auto idle = [&] {
        return !tab->IsSearchRunning() && !tab->IsSearchPending() && !tab->ClipCommands().IsDeleteRunning() &&
               !tab->IsWaitingForHistoryLock() && !HeldChanges(*tab->GetProvider(), 0);
    };
    std::mt19937 random(7);
    std::printf("%d clips, %d rounds per change, the change 0-%d ms into the search\n", options.clips, rounds, 30);
    std::printf("%-12s %7s %7s %7s %7s %7s\n", "change", "made", "stored", "lost", "told", "errors");
    for (const Kind& kind : kKinds) {
        int made = 0, stored = 0, lost = 0, told = 0;
        const int errorsBefore = errors->errors;
        for (int round = 0; round < rounds; ++round) {
            if (!benchgui::Pump(idle, 30s))
                std::fprintf(stderr, "  %s %d: not idle (search %d pending %d delete %d lock %d)\n", kind.name, round,
                             tab->IsSearchRunning(), tab->IsSearchPending(), tab->ClipCommands().IsDeleteRunning(),
                             tab->IsWaitingForHistoryLock());
            tab->ResetFilter();
            benchgui::Pump(idle, 30s);
            CHTreeCtrl* list = tab->GetList();
            // An unstarred row away from the ends; the row below it (for
            // the move) gets a title that tells its clip apart.
            const size_t at = 3 + size_t(round) % 20;
            const wxTreeItemId row = list->GetItemAtRow(at);
            const int id = list->GetMyItemId(row);
            const int below = list->GetMyItemId(list->GetItemAtRow(at + 1));
            MyDataProvider* provider = tab->GetProvider();
            provider->SetStarredFlag({id}, kind.name == std::string("remove star") ? 1 : 0, "Work");
            provider->SetClipTitle(below, wxString::Format("moved %d", round));
            tab->ReloadList(nullptr);
            list->UnselectAll();
            list->SelectItem(list->GetItemAtRow(at));
            list->SetFocusedItem(list->GetItemAtRow(at));
            if (kind.name == std::string("edit title"))
                tab->OpenClipEditor();

            tab->GetSearchRow()->Editor()->ChangeValue(wxString::Format("qqzzx%d", round));
            tab->ApplySearch();
            // The key comes before the window takes the search's result.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 30)(random)));
            // Erased before its result came: the search is stopped, the
            // list and its selection stay.
            if (kind.afterSearchStopped)
                tab->GetSearchRow()->Editor()->SetValue(wxString());
            bool everTold = false;
            if (kind.change(*tab, id, round)) {
                ++made;
                benchgui::Pump(
                    [&] {
                        everTold = everTold || tab->IsWaitingForHistoryLock() || provider->IsLockMet();
                        return idle();
                    },
                    30s);
                if (!idle())
                    std::fprintf(stderr, "  %s %d: still busy (search %d pending %d)\n", kind.name, round,
                                 tab->IsSearchRunning(), tab->IsSearchPending());
                if (kind.stored(file, id, round)) {
                    ++stored;
                } else {
                    ++lost;
                    const auto row = Stored(file, id);
                    std::fprintf(stderr, "  %s %d: lost (clip %d: %s)\n", kind.name, round, id,
                                 row ? row->title.utf8_string().c_str() : "gone");
                }
                told += everTold ? 1 : 0;
            }
            if (EditClipDlg* editor = EditClipDlg::FindOpen(tab, id))
                editor->Destroy();
        }
        std::printf("%-12s %7d %7d %7d %7d %7d\n", kind.name, made, stored, lost, told, errors->errors - errorsBefore);
        std::fflush(stdout);
    }

    frame->Destroy();
    benchgui::Pump([] { return false; }, 200ms);
    wxRemoveFile(file);
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    benchgui::EndToolkit();
    return 0;
}
