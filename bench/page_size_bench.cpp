// Search speed against the file's page size: the same generated history
// (history_gen.h, 100,000 clips) made once per page size, then in one
// process, runs interleaved between the files (A B B A ...):
//   scan   a search that matches nothing, over all clips, through the
//          background worker as the history tab runs it: every row of the
//          list index is read
//   first  the newest 100 rows, as the list's first fill at start
// each cold (the file dropped from the page cache before the run) and warm.
// Prints the file size, p50 and p90 per page size and the p50 ratio to the
// first size. Ratios only on a loaded machine; pin it (taskset -c 2,3).
//   bench_page_size_bench [--sizes "65536 16384"] [--clips 100000]
//                         [--cold 10] [--warm 30]
// KESTRIVON_BENCH_DIR keeps the files (about 1.7 GB each at 100,000 clips);
// KESTRIVON_BENCH_SEARCH sets the text (default: one no clip holds).

#include "history_gen.h"

#include "core/history/MyDataProvider.h"
#include "db/UnicodeFunctions.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct File
{
    int pageSize = 0;
    std::string path;
    std::unique_ptr<MyDataProvider> provider;
    std::vector<double> scanCold, scanWarm, firstCold, firstWarm;
    size_t scanRows = 0;
};

struct NullSink : ClipListSink
{
    void AddRootItem(const wxString&, int) override {}
    void AddItem(const wxString&, int, int, int, const wxString&) override { ++rows; }
    size_t rows = 0;
};

// As after a restart, or once other programs have pushed the file out.
// Needs no root, unlike drop_caches.
bool DropFromPageCache(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

double Ms(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The condition the history tab builds for one search pattern.
FilterHelperPtr SearchFilter(const std::string& text)
{
    auto f = std::make_shared<FilterHelper>();
    f->AddCondition(wxS("(description LIKE ? OR title LIKE ?)"), true);
    const wxString pattern = wxS("%") + wxString::FromUTF8(text) + wxS("%");
    f->AddTextParam(pattern);
    f->AddTextParam(pattern);
    return f;
}

// -1 on failure.
double Scan(File& file, const FilterHelperPtr& filter)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!file.provider->StartSearch(filter, 0))
        return -1;
    std::optional<HistorySearchResult> r;
    while (!(r = file.provider->TakeSearchResult()))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double ms = Ms(t0);
    if (!r->error.empty() || r->stale)
        return -1;
    file.scanRows = r->rows.size();
    return ms;
}

// The first fill reads through the main connection, which keeps its own
// page cache: a fresh connection each time, as at start.
double First(File& file)
{
    MyDataProvider provider;
    if (!provider.Open(wxString::FromUTF8(file.path), wxString()))
        return -1;
    const auto t0 = std::chrono::steady_clock::now();
    NullSink sink;
    if (!provider.FillTree(sink, nullptr, 100) || sink.rows != 100)
        return -1;
    return Ms(t0);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer wx;
    RegisterUnicodeSqlExtension();
    std::vector<int> sizes = {65536, 16384};
    int coldRuns = 10, warmRuns = 30;
    historygen::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            std::istringstream in(argv[i + 1]);
            for (int s; in >> s;)
                sizes.push_back(s);
        } else if (std::strcmp(argv[i], "--clips") == 0) {
            options.clips = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--cold") == 0) {
            coldRuns = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--warm") == 0) {
            warmRuns = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const char* text = std::getenv("KESTRIVON_BENCH_SEARCH");
    const FilterHelperPtr filter = SearchFilter(text && *text ? text : "qzxjv");

    std::vector<File> files;
    for (int size : sizes) {
        File f;
        f.pageSize = size;
        options.pageSize = size;
        bool made = false;
        historygen::Stats stats;
        f.path = historygen::EnsureHistoryFile(options, &made, &stats);
        if (made)
            std::fprintf(stderr, "generated %s in %.1f s\n", f.path.c_str(), stats.seconds);
        f.provider = std::make_unique<MyDataProvider>();
        if (!f.provider->Open(wxString::FromUTF8(f.path), wxString())) {
            std::fprintf(stderr, "cannot open %s\n", f.path.c_str());
            return 1;
        }
        const int actual = f.provider->GetDatabase()->ExecuteScalar("PRAGMA page_size;");
        if (actual != size) {
            std::fprintf(stderr, "%s has pages of %d bytes, not %d\n", f.path.c_str(), actual, size);
            return 1;
        }
        files.push_back(std::move(f));
    }

    // A B B A: neither file always runs right after the other.
    auto order = [&](int run) {
        std::vector<File*> o;
        for (File& f : files)
            o.push_back(&f);
        if (run % 2)
            std::reverse(o.begin(), o.end());
        return o;
    };
    for (int run = 0; run < coldRuns; ++run)
        for (File* f : order(run)) {
            if (!DropFromPageCache(f->path)) {
                std::fprintf(stderr, "cannot drop %s from the page cache\n", f->path.c_str());
                return 1;
            }
            const double scan = Scan(*f, filter);
            if (!DropFromPageCache(f->path))
                return 1;
            const double first = First(*f);
            if (scan < 0 || first < 0) {
                std::fprintf(stderr, "a cold run failed on %s\n", f->path.c_str());
                return 1;
            }
            f->scanCold.push_back(scan);
            f->firstCold.push_back(first);
        }
    for (File& f : files) // into the page cache
        Scan(f, filter);
    for (int run = 0; run < warmRuns; ++run)
        for (File* f : order(run)) {
            const double scan = Scan(*f, filter);
            const double first = First(*f);
            if (scan < 0 || first < 0) {
                std::fprintf(stderr, "a warm run failed on %s\n", f->path.c_str());
                return 1;
            }
            f->scanWarm.push_back(scan);
            f->firstWarm.push_back(first);
        }

    std::printf("%-6s %8s %10s | %-22s | %-22s | %-22s | %-22s\n", "page", "rows", "file MB", "scan cold p50/p90 (x)",
                "scan warm p50/p90 (x)", "first cold p50/p90 (x)", "first warm p50/p90 (x)");
    const File& base = files.front();
    for (const File& f : files) {
        struct stat st{};
        stat(f.path.c_str(), &st);
        auto cell = [](const std::vector<double>& v, const std::vector<double>& b) {
            char out[64];
            std::snprintf(out, sizeof out, "%7.1f %7.1f (%.2f)", Percentile(v, 0.5), Percentile(v, 0.9),
                          Percentile(v, 0.5) / Percentile(b, 0.5));
            return std::string(out);
        };
        std::printf("%-6d %8zu %10.1f | %-22s | %-22s | %-22s | %-22s\n", f.pageSize, f.scanRows,
                    double(st.st_size) / 1e6, cell(f.scanCold, base.scanCold).c_str(),
                    cell(f.scanWarm, base.scanWarm).c_str(), cell(f.firstCold, base.firstCold).c_str(),
                    cell(f.firstWarm, base.firstWarm).c_str());
    }
    return 0;
}
