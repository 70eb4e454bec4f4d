// Selecting or hovering a history row whose clip is large, as GUI-thread
// time: a 50 MB text, a 1600 x 400 picture and an 8000 x 8000 picture (RGB
// with detail, so that its PNG is a real load), stored in a history file and
// in a history kept in memory, read and decoded from the stored clip.
//   gui_ms      every stretch the GUI thread spent from the selection (or
//               the pointer coming to rest on the row) to the preview on the
//               screen: the tab's call, the slices of a history in memory,
//               the popup taking the finished preview (bitmap, layout, show)
//   gui_max_ms  the longest of those stretches: how long the window froze
//   gui_cpu_ms  the GUI thread's own CPU time in those stretches: under a
//               loaded machine gui_ms also holds the time other processes
//               took its core, this does not (a wait costs it nothing)
//   stretches   how many turns of the loop did work for the preview
//   ready_ms    from the selection to the preview on the screen, the
//               worker's read and decode included (not GUI time)
// Before, in the same run (BeforeOnGuiThread, on the same rows):
//   main_gui_ms   the previous preview of a history in memory: the row read
//                 and its picture checked on the GUI thread (the decode then
//                 on the worker), plus the popup taking the texts
//   inline_ms     read, decode and show all on the GUI thread
//   decode_ms     the worker's decode and shrink alone
// Capture (CapturePicture): what storing a captured picture costs the GUI
// thread, split into the description and the store's write; full_check_ms
// is the full decode the description used to wait for at any size.
// Goal: gui_ms under 50 ms for every clip, select and hover. Needs a
// display: run it inside scripts/headless-session.

#include "gui_bench.h"
#include "picture_gen.h"
#include "core/clips/ClipData.h"
#include "core/util/ByteParsers.h"
#include "core/clips/ClipFormats.h"
#include "core/clips/ClipImages.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "db/UnicodeFunctions.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "history/PreviewPictureLoader.h"
#include "kit/PreviewTip.h"
#include "kit/UiThemeSetup.h"
#include "platform/WindowControl.h"
#include "tabs/TabHost.h"
#include "support/PngData.h"
#include "core/program/ConfigFile.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>

namespace {

using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// GUI-thread time, stretch by stretch, while the event loop is pumped.
struct GuiTime
{
    double total = 0;
    double longest = 0;
    double cpu = 0; // of the GUI thread itself: without the time others took its core
    int stretches = 0;
    void Add(double ms, double cpuMs = 0)
    {
        total += ms;
        longest = std::max(longest, ms);
        cpu += cpuMs;
        ++stretches;
    }
};

// Like the event loop: the events, the queued calls, then idle work once
// something happened. Waiting costs the GUI thread nothing, so only these
// are timed (each stretch also holds any time the busy machine took the
// thread away).
void Pump(GuiTime* time = nullptr)
{
    const auto timed = [&](auto&& step) {
        const double c0 = ThreadCpuMs();
        const auto t0 = SteadyClock::now();
        step();
        if (time)
            time->Add(Ms(t0), ThreadCpuMs() - c0);
    };
    bool worked = false;
    while (wxTheApp->Pending()) {
        timed([] { wxTheApp->Dispatch(); });
        worked = true;
    }
    // The worker's results come as queued calls.
    if (wxTheApp->HasPendingEvents()) {
        timed([] { wxTheApp->ProcessPendingEvents(); });
        worked = true;
    }
    if (worked)
        timed([] { wxTheApp->ProcessIdle(); });
}

// The main window's part: the popup beside the list, timed.
class BenchHost : public NullTabHost
{
public:
    void ShowPreview(const ClipPreviewData& data, const PreviewPlacement& placement) override
    {
        const auto t0 = SteadyClock::now();
        if (placement.picture.IsOk())
            tip->SetData(data, placement.picture, false);
        else
            tip->SetData(data);
        tip->Place(kTipAt, PreviewAnchor());
        showMs = Ms(t0);
        ++shows;
    }
    void HidePreview() override
    {
        ++hides;
        if (tip && tip->IsShown())
            tip->Hide();
    }
    bool IsMainWindowActive() const override { return true; }
    wxString DatabasePathOf(const wxString&, long) const override { return path; }

    // Right of both lists: the popup never comes between the pointer and a row.
    static inline const wxPoint kTipAt{330, 20};
    PreviewTip* tip = nullptr;
    wxString path;
    double showMs = 0;
    int shows = 0;
    int hides = 0;
};

enum Fixture
{
    kText50MB,
    kPicture1600x400,
    kPicture8000x8000,
};

enum StoreKind
{
    kFile,
    kMemory,
};

struct Store
{
    wxFrame* frame = nullptr;
    CHFrame* tab = nullptr;
    BenchHost host;
    std::map<int, int> ids; // fixture -> clip id
};
Store g_stores[2];

std::map<uint32_t, std::vector<unsigned char>> g_pngs; // by width

const std::vector<unsigned char>& Png(uint32_t w, uint32_t h)
{
    auto it = g_pngs.find(w);
    if (it == g_pngs.end()) {
        it = g_pngs.emplace(w, testsupport::EncodePng(w, h, DetailedRgb(w, h), PNG_FORMAT_RGB)).first;
        fprintf(stderr, "picture %ux%u: PNG of %.1f MB\n", w, h, double(it->second.size()) / 1e6);
    }
    return it->second;
}

MCContentData PictureClip(uint32_t w, uint32_t h)
{
    const auto& png = Png(w, h);
    MCContentData clip;
    clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
    clip.DetermineType();
    clip.MakeDescription();
    return clip;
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

// `tab`: a tab whose history this is, that lists each row as a capture does.
bool StoreFixtures(MyDataProvider& provider, std::map<int, int>& ids, CHFrame* tab = nullptr)
{
    DuplicateList none(0, &provider);
    const auto added = [&](int fixture, int id) {
        ids[fixture] = id;
        if (tab && id > 0)
            tab->AddNewClipToList(id);
    };
    added(kText50MB, StoreText(provider, 50u * 1024 * 1024));
    added(kPicture1600x400, provider.AddNewLogEntry(PictureClip(1600, 400), &none, false));
    added(kPicture8000x8000, provider.AddNewLogEntry(PictureClip(8000, 8000), &none, false));
    for (const auto& [fixture, id] : ids)
        if (id <= 0) {
            fprintf(stderr, "fixture %d was not stored\n", fixture);
            return false;
        }
    return true;
}

// The row before: the small picture (the text for the small picture).
int OtherFixture(int fixture)
{
    return fixture == kPicture1600x400 ? kText50MB : kPicture1600x400;
}

void PumpUntilQuiet(GuiTime* time)
{
    for (int quiet = 0; quiet < 3;) {
        const bool busy = wxTheApp->Pending() || wxTheApp->HasPendingEvents();
        Pump(time);
        quiet = busy ? 0 : quiet + 1;
        wxMilliSleep(1);
    }
}

// Until the preview is up and the loop has gone quiet (the popup painted),
// so that every way of reading counts the same GUI work.
bool WaitForShow(Store& store, GuiTime* time)
{
    const auto t0 = SteadyClock::now();
    while (store.host.shows == 0 || !store.host.tip->IsShown()) {
        Pump(time);
        if (Ms(t0) > 180000)
            return false;
        wxMilliSleep(1);
    }
    PumpUntilQuiet(time);
    return true;
}

struct Figures
{
    GuiTime gui;
    double ready = 0;
    int runs = 0;
    void Take(const GuiTime& run, double readyMs)
    {
        ready += readyMs;
        gui.total += run.total;
        gui.cpu += run.cpu;
        gui.stretches += run.stretches;
        gui.longest = std::max(gui.longest, run.longest);
        ++runs;
    }
    void Report(benchmark::State& state) const
    {
        const int n = std::max(1, runs);
        state.counters["gui_ms"] = gui.total / n;
        state.counters["gui_cpu_ms"] = gui.cpu / n;
        state.counters["gui_max_ms"] = gui.longest;
        state.counters["stretches"] = double(gui.stretches) / n;
        state.counters["ready_ms"] = ready / n;
    }
};

void SelectRow(benchmark::State& state)
{
    Store& store = g_stores[state.range(0)];
    const int fixture = int(state.range(1));
    CHTreeCtrl* list = store.tab->GetList();
    const wxTreeItemId row = list->FindItemById(store.ids[fixture]);
    const wxTreeItemId other = list->FindItemById(store.ids[OtherFixture(fixture)]);
    if (!row.IsOk() || !other.IsOk()) {
        state.SkipWithError("row not in the list");
        return;
    }
    Figures f;
    for (auto _ : state) {
        store.host.HidePreview();
        store.host.shows = 0;
        store.tab->ShowTooltipForItem(other); // another row before, as when stepping through the list
        if (!WaitForShow(store, nullptr)) {
            state.SkipWithError("no preview of the row before");
            return;
        }
        store.host.shows = 0;
        GuiTime run;
        const double c0 = ThreadCpuMs();
        const auto t0 = SteadyClock::now();
        store.tab->ShowTooltipForItem(row);
        run.Add(Ms(t0), ThreadCpuMs() - c0);
        if (!WaitForShow(store, &run)) {
            state.SkipWithError("no preview");
            return;
        }
        f.Take(run, Ms(t0));
        state.SetIterationTime(run.total / 1000);
    }
    f.Report(state);
}

// The pointer comes to rest on the row (real pointer motion through XTest);
// the list's own hover delay is not GUI time (the loop waits in it) but
// counted in ready_ms. The other store's window is hidden meanwhile.
void HoverRow(benchmark::State& state)
{
    Store& store = g_stores[state.range(0)];
    const int fixture = int(state.range(1));
    CHTreeCtrl* list = store.tab->GetList();
    const wxTreeItemId row = list->FindItemById(store.ids[fixture]);
    const wxTreeItemId other = list->FindItemById(store.ids[OtherFixture(fixture)]);
    // One window at a time: the other store's window would keep the
    // activation (the window manager turns down a request to take it), and
    // its popup could lie under the pointer.
    Store& otherStore = g_stores[state.range(0) == kFile ? kMemory : kFile];
    otherStore.host.HidePreview();
    otherStore.frame->Hide();
    struct ShowAgain
    {
        wxFrame* frame;
        ~ShowAgain() { frame->Show(); }
    } showAgain{otherStore.frame};
    store.frame->Show();
    store.frame->Raise();
    platform::ActivateWindow(platform::WindowIdOfNativeHandle(store.frame->GetHandle()));
    for (int i = 0; i < 400 && !store.frame->IsActive(); ++i) {
        Pump();
        wxMilliSleep(5);
    }
    if (!store.frame->IsActive()) {
        state.SkipWithError("the list's window is not active");
        return;
    }
    // Both rows in view (the window is small).
    wxRect rowRect, otherRect;
    if (row.IsOk() && other.IsOk()) {
        list->EnsureVisible(other);
        list->EnsureVisible(row);
        Pump();
    }
    if (!row.IsOk() || !other.IsOk() || !list->GetBoundingRect(row, rowRect, true) ||
        !list->GetBoundingRect(other, otherRect, true) || rowRect.y < 0 || otherRect.y < 0 ||
        rowRect.GetBottom() >= list->GetClientSize().y || otherRect.GetBottom() >= list->GetClientSize().y) {
        state.SkipWithError("row not in view");
        return;
    }
    wxUIActionSimulator sim;
    // The pointer comes to rest on the row; moved a pixel again while an
    // enter or leave event of its arrival has stopped the list's hover timer.
    int nudge = 0;
    const auto restOn = [&](const wxRect& r) {
        const wxPoint at = list->ClientToScreen(wxPoint(r.x + 10, r.y + r.height / 2));
        sim.MouseMove(at);
        for (int i = 0; i < 400 && wxGetMousePosition() != at; ++i) {
            Pump();
            wxMilliSleep(1);
        }
    };
    const auto waitForHover = [&](const wxRect& r, GuiTime* time) {
        const auto t0 = SteadyClock::now();
        while (store.host.shows == 0 || !store.host.tip->IsShown()) {
            if (store.host.shows == 0 && !list->IsHoverTimerRunning() && !store.tab->IsPreviewLoading())
                restOn(wxRect(r.x + (++nudge % 2), r.y, r.width, r.height));
            Pump(time);
            // The hover delay and any decode: a row that never previews
            // fails in less.
            if (Ms(t0) > 60000)
                return false;
            wxMilliSleep(1);
        }
        PumpUntilQuiet(time);
        return true;
    };
    Figures f;
    for (auto _ : state) {
        store.host.HidePreview();
        store.host.shows = 0;
        restOn(otherRect);
        if (!waitForHover(otherRect, nullptr)) {
            state.SkipWithError("no hover preview of the row before (is the window active?)");
            return;
        }
        store.host.shows = 0;
        GuiTime run;
        const auto t0 = SteadyClock::now();
        restOn(rowRect);
        if (!waitForHover(rowRect, &run)) {
            state.SkipWithError("no hover preview");
            return;
        }
        f.Take(run, Ms(t0));
        state.SetIterationTime(run.total / 1000);
    }
    // Off the lists again.
    sim.MouseMove(wxPoint(1200, 780));
    f.Report(state);
}

void Fixtures(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"store", "fixture"});
    for (int store : {kFile, kMemory})
        for (int fixture : {kText50MB, kPicture1600x400, kPicture8000x8000})
            b->Args({store, fixture});
}
BENCHMARK(SelectRow)->Apply(Fixtures)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(HoverRow)->Apply(Fixtures)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The way it was, on the same rows: the previous preview of a history in
// memory read the row and checked its picture here (the decode then ran on
// the worker); before the worker, everything ran here.
void BeforeOnGuiThread(benchmark::State& state)
{
    Store& store = g_stores[kMemory];
    MyDataProvider* provider = store.tab->GetProvider();
    const int id = store.ids[int(state.range(0))];
    double mainMs = 0, decodeMs = 0, inlineMs = 0;
    int runs = 0;
    for (auto _ : state) {
        store.host.HidePreview();
        auto t0 = SteadyClock::now();
        ClipPreviewData data;
        if (!provider->GetClipPreviewData(id, data)) {
            state.SkipWithError("no preview data");
            return;
        }
        ClipPreviewData texts = data;
        texts.image.reset();
        texts.hasImage = false;
        store.host.tip->SetData(texts);
        store.host.tip->Place(BenchHost::kTipAt, PreviewAnchor());
        mainMs += Ms(t0);
        if (data.image) {
            t0 = SteadyClock::now();
            const wxImage fitted = PreviewPictureLoader::DecodeFitted(*data.image, PreviewTip::LargestPicture());
            decodeMs += Ms(t0);
            benchmark::DoNotOptimize(fitted.GetWidth());
        }
        store.host.HidePreview();
        t0 = SteadyClock::now();
        ClipPreviewData again;
        provider->GetClipPreviewData(id, again);
        store.host.tip->SetData(again);
        store.host.tip->Place(BenchHost::kTipAt, PreviewAnchor());
        inlineMs += Ms(t0);
        state.SetIterationTime(Ms(t0) / 1000);
        ++runs;
    }
    state.counters["main_gui_ms"] = mainMs / runs;
    state.counters["decode_ms"] = decodeMs / runs;
    state.counters["inline_ms"] = inlineMs / runs;
}
BENCHMARK(BeforeOnGuiThread)
    ->ArgName("fixture")
    ->Arg(kText50MB)
    ->Arg(kPicture1600x400)
    ->Arg(kPicture8000x8000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A captured picture on its way into the history, on the GUI thread: the
// clip's type and description, then the store's write (into memory, so that
// no disk is measured).
void CapturePicture(benchmark::State& state)
{
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    const auto& png = Png(w, h);
    MyDataProvider* provider = g_stores[kMemory].tab->GetProvider();
    double describeMs = 0, storeMs = 0, checkMs = 0;
    int runs = 0;
    for (auto _ : state) {
        MCContentData clip;
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
        // Before: the description waited for this full decode of any size.
        auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(DecodablePngSize(*clip.formats.front(), kPicturePixelLimit));
        checkMs += Ms(t0);
        t0 = SteadyClock::now();
        clip.DetermineType();
        clip.MakeDescription();
        const double d = Ms(t0);
        t0 = SteadyClock::now();
        DuplicateList none(0, provider);
        const int id = provider->AddNewLogEntry(clip, &none, false);
        const double s = Ms(t0);
        if (id <= 0) {
            state.SkipWithError("not stored");
            return;
        }
        provider->GetDatabase()->ExecuteUpdate(wxString::Format("DELETE FROM log WHERE id=%d", id));
        describeMs += d;
        storeMs += s;
        state.SetIterationTime((d + s) / 1000);
        ++runs;
    }
    state.counters["describe_ms"] = describeMs / runs;
    state.counters["full_check_ms"] = checkMs / runs;
    state.counters["store_ms"] = storeMs / runs;
}
BENCHMARK(CapturePicture)
    ->ArgNames({"w", "h"})
    ->Args({1600, 400})
    ->Args({2560, 1440})
    ->Args({8000, 8000})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

bool OpenStore(Store& store, StoreKind kind, const wxString& path, const wxPoint& at)
{
    store.host.path = path;
    const wxString cfg = kind == kFile ? "/Tab/1" : "/Tab/2";
    wxConfigBase::Get()->Write(cfg + "/type", 1);
    wxConfigBase::Get()->Write(cfg + "/InMemoryDB", kind == kMemory);
    store.frame = new wxFrame(nullptr, wxID_ANY, kind == kFile ? "file" : "memory", at, wxSize(300, 360));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    store.frame->SetSizer(sizer);
    store.host.tip = new PreviewTip(store.frame);
    store.tab = new CHFrame(store.frame, cfg);
    store.tab->SetHost(&store.host);
    sizer->Add(store.tab, 1, wxEXPAND);
    store.tab->ApplyInterfaceSettings(false);
    store.tab->StartWork();
    if (kind == kMemory) {
        // Only the tab's own connection reaches a history in memory.
        if (!StoreFixtures(*store.tab->GetProvider(), store.ids, store.tab))
            return false;
    }
    store.frame->Show();
    for (int i = 0; i < 500 && !store.frame->IsShownOnScreen(); ++i) {
        Pump();
        wxMilliSleep(5);
    }
    fprintf(stderr, "%s: %zu rows in the list\n", kind == kFile ? "file" : "memory",
            store.tab->GetList()->GetRowCount());
    return true;
}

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
        if (!StoreFixtures(provider, g_stores[kFile].ids))
            return 1;
    }
    const wxString cfgPath = path + ".cfg";
    delete wxConfigBase::Set(OpenConfigFile(cfgPath).release());
    LiveOptions live;
    live.MonitorClipBoard = false;
    live.ShowTooltipInMainWindow = true;
    live.ShowTooltipOnHover = true;
    SetLiveOptions(&live);

    if (!OpenStore(g_stores[kFile], kFile, path, wxPoint(10, 20)) ||
        !OpenStore(g_stores[kMemory], kMemory, path, wxPoint(10, 400)))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (Store& store : g_stores) {
        store.tab->SetHost(nullptr);
        store.frame->Destroy();
    }
    Pump();
    SetLiveOptions(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxRemoveFile(path);
    wxRemoveFile(cfgPath);
    benchgui::EndToolkit();
    return 0;
}
