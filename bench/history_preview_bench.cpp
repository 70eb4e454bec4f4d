// Selecting (or hovering) a history row whose clip is large, as GUI time:
// a 50 MB text, a 1600 x 400 picture and an 8000 x 8000 picture (RGB with
// detail, so that its PNG is a real load), each stored in a history file.
//   select_gui_ms  the tab's preview of the row up to the return to the
//                  event loop (reading the row, starting the decode)
//   show_gui_ms    the popup taking the finished preview (the bounded
//                  thumbnail made a bitmap, laid out, shown)
//   ready_ms       from the selection to the preview on the screen, the
//                  worker's decode included (not GUI time)
//   decode_ms      the worker's part alone: decode and shrink of the stored
//                  picture (load_ms: the row read from the history file)
//   inline_ms      for comparison, in the same run: read, decode and show
//                  all on the GUI thread, as the preview did before
// Goal: select_gui_ms + show_gui_ms under 50 ms for every clip. Needs a
// display: run it inside scripts/headless-session.

#include "gui_bench.h"
#include "core/ClipData.h"
#include "core/ClipFormats.h"
#include "core/DuplicateList.h"
#include "core/LiveOptions.h"
#include "core/MyDataProvider.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/PreviewPictureLoader.h"
#include "history/PreviewTip.h"
#include "kit/UiThemeSetup.h"
#include "shell/TabHost.h"
#include "support/PngData.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void Pump()
{
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    // The worker's results come as queued calls.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

// The main window's part: the popup beside the list, timed.
class BenchHost : public NullTabHost
{
public:
    void ShowPreview(const ClipPreviewData& data, const PreviewPlacement& placement) override
    {
        const auto t0 = Clock::now();
        if (placement.picture.IsOk())
            tip->SetData(data, placement.picture, false);
        else
            tip->SetData(data);
        tip->Place(wxPoint(700, 40), PreviewAnchor());
        showMs = Ms(t0);
        ++shows;
    }
    void HidePreview() override
    {
        if (tip && tip->IsShown())
            tip->Hide();
    }
    bool IsMainWindowActive() const override { return true; }
    wxString DatabasePathOf(const wxString&, long) const override { return path; }

    PreviewTip* tip = nullptr;
    wxString path;
    double showMs = 0;
    int shows = 0;
};

wxFrame* g_frame = nullptr;
CHFrame* g_tab = nullptr;
BenchHost g_host;
MyDataProvider* g_provider = nullptr;
std::map<int, int> g_ids; // fixture -> clip id

enum Fixture
{
    kText50MB,
    kPicture1600x400,
    kPicture8000x8000,
};

std::vector<std::uint8_t> DetailedRgb(uint32_t w, uint32_t h)
{
    std::vector<std::uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (size_t i = 0; i < px.size(); i += 3) {
        const size_t p = i / 3;
        seed = seed * 1103515245u + 12345u;
        px[i] = std::uint8_t((p % w) * 255 / w);
        px[i + 1] = std::uint8_t((p / w) * 255 / h);
        // Noise in every 8th row: a PNG that does not shrink to nothing, made
        // in a reasonable time.
        px[i + 2] = (p / w) % 8 == 0 ? std::uint8_t(seed >> 24) : std::uint8_t(p % 251);
    }
    return px;
}

int StorePicture(MyDataProvider& provider, uint32_t w, uint32_t h)
{
    const auto png = testsupport::EncodePng(w, h, DetailedRgb(w, h), PNG_FORMAT_RGB);
    MCContentData clip;
    clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
    clip.DetermineType();
    clip.MakeDescription();
    DuplicateList none(0, &provider);
    fprintf(stderr, "picture %ux%u: PNG of %.1f MB\n", w, h, double(png.size()) / 1e6);
    return provider.AddNewLogEntry(clip, &none, false);
}

int StoreText(MyDataProvider& provider, size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += "a line of a very long text clip, with words and numbers 0123456789\n";
    MCContentData clip;
    clip.AddTextFormat(wxString::FromUTF8(text));
    clip.DetermineType();
    clip.MakeDescription();
    DuplicateList none(0, &provider);
    return provider.AddNewLogEntry(clip, &none, false);
}

void SelectRow(benchmark::State& state)
{
    const int id = g_ids[int(state.range(0))];
    CHTreeCtrl* list = g_tab->GetList();
    const wxTreeItemId row = list->FindItemById(id);
    // The row before: the small picture (the text for the small picture).
    const int otherId = g_ids[state.range(0) == kPicture1600x400 ? kText50MB : kPicture1600x400];
    const wxTreeItemId other = list->FindItemById(otherId);
    if (!row.IsOk()) {
        state.SkipWithError("row not in the list");
        return;
    }
    double selectMs = 0, showMs = 0, readyMs = 0;
    int runs = 0;
    for (auto _ : state) {
        g_host.HidePreview();
        g_tab->ShowTooltipForItem(other); // another row before, as when stepping through the list
        while (g_host.shows == 0 || !g_host.tip->IsShown()) {
            Pump();
            wxMilliSleep(1);
        }
        g_host.shows = 0;
        const auto t0 = Clock::now();
        g_tab->ShowTooltipForItem(row);
        const double s = Ms(t0);
        while (g_host.shows == 0) {
            Pump();
            wxMilliSleep(1);
        }
        readyMs += Ms(t0);
        selectMs += s;
        showMs += g_host.showMs;
        state.SetIterationTime((s + g_host.showMs) / 1000);
        ++runs;
    }
    state.counters["select_gui_ms"] = selectMs / runs;
    state.counters["show_gui_ms"] = showMs / runs;
    state.counters["ready_ms"] = readyMs / runs;
}
BENCHMARK(SelectRow)
    ->ArgName("fixture")
    ->Arg(kText50MB)
    ->Arg(kPicture1600x400)
    ->Arg(kPicture8000x8000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The worker's decode and the old inline path, on the same rows.
void DecodeAndInline(benchmark::State& state)
{
    const int id = g_ids[int(state.range(0))];
    double loadMs = 0, decodeMs = 0, inlineMs = 0;
    int runs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ClipPreviewData data;
        if (!g_provider->GetClipPreviewData(id, data)) {
            state.SkipWithError("no preview data");
            return;
        }
        loadMs += Ms(t0);
        if (data.image) {
            t0 = Clock::now();
            const wxImage fitted = PreviewPictureLoader::DecodeFitted(*data.image, PreviewTip::LargestPicture());
            decodeMs += Ms(t0);
            benchmark::DoNotOptimize(fitted.GetWidth());
        }
        // Before: read, decode and lay out on the GUI thread.
        g_host.HidePreview();
        t0 = Clock::now();
        ClipPreviewData again;
        g_provider->GetClipPreviewData(id, again);
        g_host.tip->SetData(again);
        g_host.tip->Place(wxPoint(700, 40), PreviewAnchor());
        inlineMs += Ms(t0);
        state.SetIterationTime(Ms(t0) / 1000);
        ++runs;
    }
    state.counters["load_ms"] = loadMs / runs;
    state.counters["decode_ms"] = decodeMs / runs;
    state.counters["inline_ms"] = inlineMs / runs;
}
BENCHMARK(DecodeAndInline)
    ->ArgName("fixture")
    ->Arg(kText50MB)
    ->Arg(kPicture1600x400)
    ->Arg(kPicture8000x8000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchgui::Session gui;
    if (!gui.Start(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    RegisterUnicodeSqlExtension();

    const wxString path = wxFileName::CreateTempFileName("preview-bench");
    wxRemoveFile(path);
    {
        MyDataProvider provider;
        if (!provider.Open(path, wxString())) {
            fprintf(stderr, "cannot open %s\n", path.utf8_str().data());
            return 1;
        }
        g_ids[kText50MB] = StoreText(provider, 50u * 1024 * 1024);
        g_ids[kPicture1600x400] = StorePicture(provider, 1600, 400);
        g_ids[kPicture8000x8000] = StorePicture(provider, 8000, 8000);
        for (const auto& [fixture, id] : g_ids)
            if (id <= 0) {
                fprintf(stderr, "fixture %d was not stored\n", fixture);
                return 1;
            }
    }
    const wxString cfgPath = path + ".cfg";
    auto* config = new wxFileConfig("Kestrivon", wxString(), cfgPath, wxString(), wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
    config->Write("/Tab/1/type", 1);
    LiveOptions live;
    live.MonitorClipBoard = false;
    live.ShowTooltipInMainWindow = true;
    SetLiveOptions(&live);

    g_frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(40, 40), wxSize(480, 640));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    g_frame->SetSizer(sizer);
    g_host.path = path;
    g_host.tip = new PreviewTip(g_frame);
    g_tab = new CHFrame(g_frame, "/Tab/1");
    g_tab->SetHost(&g_host);
    sizer->Add(g_tab, 1, wxEXPAND);
    g_tab->ApplyInterfaceSettings(false);
    g_tab->StartWork();
    g_frame->Show();
    for (int i = 0; i < 500 && !g_frame->IsShownOnScreen(); ++i) {
        Pump();
        wxMilliSleep(5);
    }
    g_provider = g_tab->GetProvider();
    fprintf(stderr, "%zu rows in the list\n", g_tab->GetList()->GetRowCount());
    benchmark::RunSpecifiedBenchmarks();
    g_tab->SetHost(nullptr);
    g_frame->Destroy();
    Pump();
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxRemoveFile(path);
    wxRemoveFile(cfgPath);
    wxEntryCleanup();
    return 0;
}
