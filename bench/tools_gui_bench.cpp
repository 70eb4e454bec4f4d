// The longest time the GUI thread does not answer while the clean-up window
// deletes about 50,000 of 100,000 clips, compacts the file, and while the
// export wizard writes 10,000 text clips: a 5 ms timer runs throughout and
// the largest gap between its ticks is the stall. Needs a display:
//   ./scripts/headless-session build/bench/bench_tools_gui_bench

#include "history_gen.h"

#include "core/MyDataProvider.h"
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
#include <cstdio>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// Runs the loop until `done`, with a 5 ms timer; the largest gap in ms.
double MaxStall(const std::function<bool()>& done, double* seconds)
{
    wxTimer timer;
    Clock::time_point last = Clock::now();
    double worst = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const auto now = Clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    const auto start = Clock::now();
    timer.Start(5);
    while (!done()) {
        wxEventLoopBase::GetActive()->DispatchTimeout(5);
        const auto now = Clock::now();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
    }
    timer.Stop();
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return worst;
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

    auto* wizard = new CleanupWizard(frame, std::make_unique<Target>(&provider, wxString::FromUTF8(copy.string())));
    wizard->confirmDelete = [](const wxString&) { return true; };
    double seconds = 0;
    // The first showing of the window (mapping, first layout and paint) is
    // measured apart from the work.
    const auto shown = Clock::now();
    wizard->Show();
    double stall = MaxStall([&] { return std::chrono::duration<double>(Clock::now() - shown).count() > 1.0; }, &seconds);
    std::printf("first showing (1 s, statistics read meanwhile): longest GUI stall %.1f ms\n", stall);
    stall = MaxStall([&] { return !wizard->IsWorking(); }, &seconds);

    // Every format, older than a year: about half of the clips.
    for (int i = 0; i < 6; ++i)
        wizard->GetFormatBox(i)->SetValue(true);
    wizard->GetLargeBox()->SetValue(false);
    wizard->GetShortBox()->SetValue(false);
    wizard->GetAgeSpin(0)->SetValue(366);
    wizard->Preview(CleanupWizard::ByCriteria);
    stall = MaxStall([&] { return !wizard->IsWorking(); }, &seconds);
    std::printf("preview: %s %.2f s, longest GUI stall %.1f ms\n",
                wizard->GetResultText(0)->GetLabel().utf8_string().c_str(), seconds, stall);

    wizard->DeleteClips(CleanupWizard::ByCriteria);
    stall = MaxStall([&] { return wizard->GetResultText(0)->GetLabel().Contains("deleted") && !wizard->IsWorking(); },
                     &seconds);
    std::printf("delete: %s %.2f s, longest GUI stall %.1f ms\n",
                wizard->GetResultText(0)->GetLabel().utf8_string().c_str(), seconds, stall);

    wizard->CompactDatabase();
    stall = MaxStall([&] { return wizard->GetResultText(3)->GetLabel().StartsWith("Database size before"); },
                     &seconds);
    std::printf("compact: %s %.2f s, longest GUI stall %.1f ms\n",
                wizard->GetResultText(3)->GetLabel().utf8_string().c_str(), seconds, stall);
    wizard->Destroy();

    std::vector<exportfiles::Row> rows;
    {
        wxSQLite3::ResultSet rs = provider.GetDatabase()->ExecuteQuery(
            "SELECT id, type, title FROM log WHERE type = 1 ORDER BY id DESC LIMIT 10000;");
        while (rs.NextRow())
            rows.push_back({rs.GetInt(0), rs.GetInt(1), rs.GetString(2)});
    }
    auto* exporter = new ExportWizard(frame, &provider, rows);
    exporter->ShowPage(exporter->GetTypePage());
    const auto exporterShown = Clock::now();
    exporter->Show();
    stall = MaxStall([&] { return std::chrono::duration<double>(Clock::now() - exporterShown).count() > 1.0; },
                     &seconds);
    std::printf("export wizard first showing: longest GUI stall %.1f ms\n", stall);
    exporter->GetSeparateRadio()->SetValue(true);
    exporter->LeaveTypePage();
    exporter->ShowPage(exporter->GetPathPage());
    exporter->GetFolderField()->SetValue(wxString::FromUTF8(work.string()));
    exporter->GetNameField()->SetValue("export");
    exporter->ShowPage(exporter->GetFinishPage());
    stall = MaxStall([&] { return !exporter->IsExporting(); }, &seconds);
    std::printf("export: %d of %zu files in %.2f s (%.0f files/s), longest GUI stall %.1f ms\n",
                exporter->LastReport().exported, rows.size(), seconds, exporter->LastReport().exported / seconds, stall);
    exporter->Destroy();
    frame->Destroy();
    provider.Close();
    fs::remove_all(work);
    wxEventLoopBase::SetActive(nullptr);
    wxEntryCleanup();
    return 0;
}
