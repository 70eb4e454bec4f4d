// Bytes on disk per stored text clip: fills a new history file through the
// real store (the insert the capture uses, one commit per clip) with N texts
// of about S bytes each (generated words, deterministic) and prints the file
// size per clip. bench/disk-per-clip.sh runs it and breaks the file down by
// table and index with the sqlite3 CLI.
//   bench_disk_bench <file> [clips=5000] [bytes=1024] [appname=firefox]

#include "core/ClipData.h"
#include "core/DuplicateList.h"
#include "core/MyDataProvider.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

namespace {

const char* const kWords[] = {
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by", "on", "not",
    "this", "are", "or", "from", "at", "which", "but", "have", "an", "they", "you", "were", "their", "one",
    "meeting", "invoice", "server", "deploy", "config", "release", "branch", "commit", "error", "warning",
    "function", "return", "value", "string", "number", "address", "street", "phone", "email", "project",
    "report", "budget", "schedule", "tomorrow", "customer", "order", "shipping", "tracking", "account",
    "database", "query", "select", "update", "window", "clipboard", "history", "keyboard", "layout",
    "search", "pattern", "example", "document", "paragraph", "section", "chapter", "figure", "table",
    "linux", "kernel", "module", "package", "install", "version", "network", "request", "response",
    "timeout", "retry", "cache", "memory", "thread", "signal", "handler", "callback", "reference",
    "pointer", "integer", "template", "compile", "linker", "library", "quartz", "zephyr", "galaxy",
};

wxString Text(std::mt19937& rng, size_t bytes, int i)
{
    std::string s = "clip " + std::to_string(i);
    while (s.size() < bytes) {
        s += ' ';
        s += kWords[rng() % (sizeof kWords / sizeof *kWords)];
        if (rng() % 12 == 0)
            s += rng() % 2 ? ".\n" : ",";
    }
    s.resize(bytes);
    return wxString::FromUTF8(s);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file> [clips] [bytes] [appname]\n", argv[0]);
        return 2;
    }
    wxInitializer init;
    const char* file = argv[1];
    const int clips = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int bytes = argc > 3 ? std::atoi(argv[3]) : 1024;
    const wxString app = argc > 4 ? wxString(argv[4]) : wxString("firefox");
    std::remove(file);
    MyDataProvider provider;
    if (!provider.Open(file, wxString())) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    DuplicateList duplicates(0, nullptr);
    std::mt19937 rng(20240601);
    int64_t textBytes = 0;
    for (int i = 0; i < clips; ++i) {
        MCContentData clip;
        const wxString text = Text(rng, size_t(bytes), i);
        clip.AddTextFormat(text);
        clip.appname = app;
        clip.DetermineType();
        clip.MakeDescription();
        textBytes += int64_t(text.utf8_string().size());
        if (provider.AddNewLogEntry(clip, &duplicates, false) < 0) {
            std::fprintf(stderr, "insert %d failed\n", i);
            return 1;
        }
    }
    provider.Close();
    struct stat st{};
    stat(file, &st);
    std::printf("clips\t%d\ntext_bytes_per_clip\t%.0f\nfile_bytes\t%lld\nbytes_per_clip\t%.0f\n", clips,
                double(textBytes) / clips, static_cast<long long>(st.st_size), double(st.st_size) / clips);
    return 0;
}
