// Bytes on disk per stored text clip: fills a new history file through the
// real store (the insert the capture uses, one commit per clip) with N texts
// of about S bytes each (generated words, deterministic) and prints the file
// size per clip. bench/disk-per-clip.sh runs it and breaks the file down by
// table and index with the sqlite3 CLI.
//   bench_disk_bench <file> [clips=5000] [bytes=1024] [appname=firefox]
//   bench_disk_bench <file> --texts <path>
// KESTRIVON_BENCH_PAGE_SIZE makes the file with other pages than the store
// would (to compare layouts).
// The second form stores one clip per line of the file, oldest first (the
// peers' start benchmark gives every manager the same texts); it does not
// wait for the disk after each clip nor keep a journal file, which changes
// nothing in the history file.

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sqlite3.h>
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

bool Store(MyDataProvider& provider, DuplicateList& duplicates, const wxString& text, const wxString& app)
{
    MCContentData clip;
    clip.AddTextFormat(text);
    clip.appname = app;
    clip.DetermineType();
    clip.MakeDescription();
    return provider.AddNewLogEntry(clip, &duplicates, false) >= 0;
}

int FillFromTexts(MyDataProvider& provider, const char* textsPath)
{
    std::ifstream in(textsPath);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", textsPath);
        return -1;
    }
    provider.GetDatabase()->ExecuteUpdate("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
    DuplicateList duplicates(0, nullptr);
    int clips = 0;
    for (std::string line; std::getline(in, line); ++clips) {
        if (!Store(provider, duplicates, wxString::FromUTF8(line), "firefox")) {
            std::fprintf(stderr, "insert %d failed\n", clips);
            return -1;
        }
    }
    return clips;
}

// A page size is fixed once the file holds a page: the store's own choice
// then no longer applies.
bool PresetPageSize(const char* file)
{
    const char* size = std::getenv("KESTRIVON_BENCH_PAGE_SIZE");
    if (!size || !*size)
        return true;
    sqlite3* db = nullptr;
    const std::string sql =
        std::string("PRAGMA page_size = ") + std::to_string(std::atoi(size)) + "; CREATE TABLE preset(x); DROP TABLE preset;";
    const bool ok = sqlite3_open(file, &db) == SQLITE_OK && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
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
    if (argc > 3 && std::strcmp(argv[2], "--texts") == 0) {
        std::remove(file);
        MyDataProvider provider;
        if (!provider.Open(file, wxString())) {
            std::fprintf(stderr, "cannot open %s\n", file);
            return 1;
        }
        const int stored = FillFromTexts(provider, argv[3]);
        provider.Close();
        if (stored < 0)
            return 1;
        std::printf("clips\t%d\n", stored);
        return 0;
    }
    const int clips = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int bytes = argc > 3 ? std::atoi(argv[3]) : 1024;
    const wxString app = argc > 4 ? wxString(argv[4]) : wxString("firefox");
    std::remove(file);
    MyDataProvider provider;
    if (!PresetPageSize(file) || !provider.Open(file, wxString())) {
        std::fprintf(stderr, "cannot open %s\n", file);
        return 1;
    }
    DuplicateList duplicates(0, nullptr);
    std::mt19937 rng(20240601);
    int64_t textBytes = 0;
    for (int i = 0; i < clips; ++i) {
        const wxString text = Text(rng, size_t(bytes), i);
        textBytes += int64_t(text.utf8_string().size());
        if (!Store(provider, duplicates, text, app)) {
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
