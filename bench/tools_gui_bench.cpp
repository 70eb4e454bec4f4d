// The longest time the GUI thread does not answer while the clean-up window
// deletes about 50,000 of 100,000 clips, compacts the file, and while the
// export wizard writes 10,000 text clips: a 5 ms timer runs throughout and
// the largest gap between its ticks is the stall. Needs a display:
//   ./scripts/headless-session build/bench/bench_tools_gui_bench
// With KESTRIVON_BENCH_SHOW=N set it only opens and closes each window N times and gives
// the building, the Show call and the longest stall of each showing (the
// first pays the toolkit's one-time costs); for profiling the showing.

#include "history_gen.h"

#include "core/history/MyDataProvider.h"
#include "db/SQLite.h"
#include "tools/CleanupWizard.h"
#include "tools/ExportWizard.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <time.h>
#include <tuple>

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

class Target : public CleanupTarget
{
public:
    Target(MyDataProvider* p, wxString path) : m_provider(p), m_path(std::move(path)) {}
    MyDataProvider* Provider() override { return m_provider; }
    wxString DatabasePath() override { return m_path; }
    void ShowClips(const FilterHelper&) override {}
    void ShowAllClipsView() override {}

private:
    MyDataProvider* m_provider;
    wxString m_path;
};

// The GUI thread's own processor time in ms: on a busy machine a gap in
// the timer's ticks is partly waiting for a processor, and this tells how
// much of it was work.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs the loop until `done`, with a 5 ms timer; the largest gap in ms,
// and in `cpuMs` the largest processor time the GUI thread spent between
// two ticks.
double MaxStall(const std::function<bool()>& done, double* seconds, double* cpuMs = nullptr)
{
    wxTimer timer;
    SteadyClock::time_point last = SteadyClock::now();
    double lastCpu = ThreadCpuMs();
    double worst = 0;
    double worstCpu = 0;
    auto tick = [&] {
        const auto now = SteadyClock::now();
        const double cpu = ThreadCpuMs();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
        worstCpu = std::max(worstCpu, cpu - lastCpu);
        return std::pair{now, cpu};
    };
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { std::tie(last, lastCpu) = tick(); });
    const auto start = SteadyClock::now();
    timer.Start(5);
    while (!done()) {
        wxEventLoopBase::GetActive()->DispatchTimeout(5);
        tick();
    }
    timer.Stop();
    *seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    if (cpuMs)
        *cpuMs = worstCpu;
    return worst;
}

double Ms(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

template <class Make>
void MeasureShowing(const char* name, int times, Make make)
{
    for (int i = 0; i < times; ++i) {
        const auto start = SteadyClock::now();
        const double startCpu = ThreadCpuMs();
        wxWindow* window = make();
        const auto built = SteadyClock::now();
        const double builtCpu = ThreadCpuMs();
        window->Show();
        const auto shown = SteadyClock::now();
        const double shownCpu = ThreadCpuMs();
        double seconds = 0;
        double stallCpu = 0;
        const double stall = MaxStall(
            [&] { return std::chrono::duration<double>(SteadyClock::now() - shown).count() > 1.0; }, &seconds, &stallCpu);
        std::printf("%s showing %d: built in %.1f ms (cpu %.1f), Show() %.1f ms (cpu %.1f), longest stall afterwards "
                    "%.1f ms (cpu %.1f)\n",
                    name, i + 1, Ms(start, built), builtCpu - startCpu, Ms(built, shown), shownCpu - builtCpu, stall,
                    stallCpu);
        window->Destroy();
        MaxStall([&] { return !wxTheApp->HasPendingEvents(); }, &seconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxTheApp->CallOnInit();
    wxEventLoop loop;
    wxEventLoopBase::SetActive(&loop);

    historygen::Options options;
    options.clips = 100000;
    options.textShare = 0.97;
    options.richShare = 0.03;
    const std::string source = historygen::EnsureHistoryFile(options);
    const fs::path work = fs::temp_directory_path() / ("kestrivon-tools-gui-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path copy = work / "history.db";
    fs::copy_file(source, copy);

    MyDataProvider provider;
    provider.Open(wxString::FromUTF8(copy.string()), wxString());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 200));
    frame->Show();

    if (const char* show = std::getenv("KESTRIVON_BENCH_SHOW")) {
        const int times = std::max(1, std::atoi(show));
        const wxString path = wxString::FromUTF8(copy.string());
        MeasureShowing("clean-up", times, [&] {
            auto* w = new CleanupWizard(frame, std::make_unique<Target>(&provider, path));
            return w;
        });
        std::vector<exportfiles::Row> rows;
        for (int i = 1; i <= 10000; ++i)
            rows.push_back({i, 1, "clip"});
        MeasureShowing("export", times, [&] {
            auto* w = new ExportWizard(frame, &provider, rows);
            w->ShowPage(w->GetTypePage());
            return w;
        });
        frame->Destroy();
        provider.Close();
        fs::remove_all(work);
        wxEventLoopBase::SetActive(nullptr);
        wxEntryCleanup();
        return 0;
    }

    // The first showing of the window (building, mapping, first layout and
    // paint) is measured apart from the work; building is a stall as well.
    auto start = SteadyClock::now();
    double startCpu = ThreadCpuMs();
    auto* wizard = new CleanupWizard(frame, std::make_unique<Target>(&provider, wxString::FromUTF8(copy.string())));
    wizard->SetConfirmDelete([](const wxString&) { return true; });
    wizard->Show();
    double seconds = 0;
    double cpu = 0;
    std::printf("first showing: building and Show() %.1f ms (cpu %.1f)", Ms(start, SteadyClock::now()),
                ThreadCpuMs() - startCpu);
    auto shown = SteadyClock::now();
    double stall =
        MaxStall([&] { return std::chrono::duration<double>(SteadyClock::now() - shown).count() > 1.0; }, &seconds, &cpu);
    std::printf(", then (1 s, statistics read meanwhile) longest GUI stall %.1f ms (cpu %.1f)\n", stall, cpu);
    stall = MaxStall([&] { return !wizard->IsWorking(); }, &seconds);

    // Every format, older than a year: about half of the clips.
    for (int i = 0; i < 6; ++i)
        wizard->GetFormatBox(i)->SetValue(true);
    wizard->GetLargeBox()->SetValue(false);
    wizard->GetShortBox()->SetValue(false);
    wizard->GetAgeSpin(0)->SetValue(366);
    wizard->Preview(CleanupWizard::ByCriteria);
    stall = MaxStall([&] { return !wizard->IsWorking(); }, &seconds, &cpu);
    std::printf("preview: %s %.2f s, longest GUI stall %.1f ms (cpu %.1f)\n",
                wizard->GetResultText(0)->GetLabel().utf8_string().c_str(), seconds, stall, cpu);

    wizard->DeleteClips(CleanupWizard::ByCriteria);
    stall = MaxStall([&] { return wizard->GetResultText(0)->GetLabel().Contains("deleted") && !wizard->IsWorking(); },
                     &seconds, &cpu);
    std::printf("delete: %s %.2f s, longest GUI stall %.1f ms (cpu %.1f)\n",
                wizard->GetResultText(0)->GetLabel().utf8_string().c_str(), seconds, stall, cpu);

    wizard->CompactDatabase();
    stall = MaxStall([&] { return wizard->GetResultText(3)->GetLabel().StartsWith("Database size before"); },
                     &seconds, &cpu);
    std::printf("compact: %s %.2f s, longest GUI stall %.1f ms (cpu %.1f)\n",
                wizard->GetResultText(3)->GetLabel().utf8_string().c_str(), seconds, stall, cpu);
    wizard->Destroy();
    MaxStall([&] { return !wxTheApp->IsScheduledForDestruction(wizard); }, &seconds);

    std::vector<exportfiles::Row> rows;
    {
        wxSQLite3::ResultSet rs = provider.GetDatabase()->ExecuteQuery(
            "SELECT id, type, title FROM log WHERE type = 1 ORDER BY id DESC LIMIT 10000;");
        while (rs.NextRow())
            rows.push_back({rs.GetInt(0), rs.GetInt(1), rs.GetString(2)});
    }
    start = SteadyClock::now();
    startCpu = ThreadCpuMs();
    auto* exporter = new ExportWizard(frame, &provider, rows);
    exporter->ShowPage(exporter->GetTypePage());
    exporter->Show();
    std::printf("export wizard first showing: building and Show() %.1f ms (cpu %.1f)", Ms(start, SteadyClock::now()),
                ThreadCpuMs() - startCpu);
    shown = SteadyClock::now();
    stall = MaxStall([&] { return std::chrono::duration<double>(SteadyClock::now() - shown).count() > 1.0; }, &seconds, &cpu);
    std::printf(", then longest GUI stall %.1f ms (cpu %.1f)\n", stall, cpu);
    exporter->GetSeparateRadio()->SetValue(true);
    exporter->LeaveTypePage();
    exporter->ShowPage(exporter->GetPathPage());
    exporter->GetFolderField()->SetValue(wxString::FromUTF8(work.string()));
    exporter->GetNameField()->SetValue("export");
    exporter->ShowPage(exporter->GetFinishPage());
    stall = MaxStall([&] { return !exporter->IsExporting(); }, &seconds, &cpu);
    std::printf("export: %d of %zu files in %.2f s (%.0f files/s), longest GUI stall %.1f ms (cpu %.1f)\n",
                exporter->LastReport().exported, rows.size(), seconds, exporter->LastReport().exported / seconds, stall,
                cpu);
    exporter->Destroy();
    frame->Destroy();
    provider.Close();
    fs::remove_all(work);
    wxEventLoopBase::SetActive(nullptr);
    wxEntryCleanup();
    return 0;
}
