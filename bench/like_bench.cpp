// LIKE over a realistic history: 100,000 texts of 20 bytes to 2 KB, mostly
// ASCII with some accented Latin and Cyrillic, searched with a 3-letter and a
// 10-letter pattern. Compared with a plain ASCII case-insensitive byte scan of
// the same texts, both through SQL (same row overhead) and in memory.

#include "db/SQLite.h"
#include "db/UnicodeFunctions.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Both needles occur here: "ent" only inside "document", "historique" as a word of its own.
// Editing this list changes the row counts of every search below.
const char* const kAscii[] = {"the", "clipboard", "history", "window", "paste", "copy", "function", "return",
                              "string", "value", "meeting", "tomorrow", "please", "review", "document", "invoice",
                              "customer", "password", "settings", "https://example.org/path?q=1", "int", "main",
                              "error", "warning", "historique", "build", "release", "version", "search", "thanks", "regards"};
const char* const kLatin[] = {"café", "résumé", "naïve", "Müller", "Straße", "élève", "über", "façade", "crème",
                              "brûlée", "señor", "año", "łódź", "Ærø", "Œuvre", "garçon"};
const char* const kCyrillic[] = {"привет", "история", "буфер", "обмена", "окно", "вставить", "копировать",
                                 "Ёлка", "документ", "пароль"};

struct Corpus
{
    std::vector<std::string> texts;
    Corpus()
    {
        // The fixed seed gives the same texts on each run with the same standard library, so
        // timings can be compared between runs.
        std::mt19937 rng(20240314);
        std::uniform_real_distribution<double> logLen(std::log(20.0), std::log(2048.0));
        std::uniform_int_distribution<int> pct(0, 99);
        texts.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            // Uniform in the logarithm, so short texts dominate: half are below about 202 bytes,
            // the square root of 20 * 2048. The target counts bytes, not letters, and the last
            // word and its separator may overshoot it.
            const std::size_t len = std::size_t(std::exp(logLen(rng)));
            const int kind = pct(rng);  // 80% ASCII, 12% with Latin accents, 8% Cyrillic
            std::string s;
            while (s.size() < len) {
                const int w = pct(rng);
                // One draw w picks both the script and the word. With kind 95, w = 42 gives
                // kCyrillic[2], while w = 70 fails this test and the next and falls through to
                // ASCII. So a Cyrillic text is about 60% Cyrillic words and has no accented Latin
                // ones.
                if (kind >= 92 && w < 60)
                    s += kCyrillic[w % std::size(kCyrillic)];
                else if (kind >= 80 && w < 25)
                    s += kLatin[w % std::size(kLatin)];
                else
                    s += kAscii[(w * 7 + i) % std::size(kAscii)];
                s += (w % 11 == 0) ? ". " : " ";
            }
            texts.push_back(std::move(s));
        }
    }
};

const Corpus& TheCorpus()
{
    // Built on the first call and then shared, so the database and the in-memory scan search the
    // same texts.
    static const Corpus c;
    return c;
}

// The plain baseline: ASCII-only case-insensitive substring search.
bool ByteScan(const unsigned char* s, std::size_t n, const std::string& needle)
{
    const std::size_t m = needle.size();
    if (m > n)
        return false;
    // The last start tried is n - m: for "ent" in "document" that is 5, where it matches.
    for (std::size_t i = 0; i + m <= n; ++i) {
        std::size_t j = 0;
        // Setting bit 0x20 turns 'E' (0x45) into 'e' (0x65). This is exact only for needles made
        // of letters: '@' would also match a backquote. UTF-8 bytes of accented or Cyrillic
        // letters keep their high bit and so never equal an ASCII letter.
        while (j < m && (s[i + j] | 0x20) == static_cast<unsigned char>(needle[j]))
            ++j;
        if (j == m)
            return true;
    }
    return false;
}

void ByteScanFunc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The text is fetched before its byte count is asked for, since fetching may convert the value
    // and change its length. A NULL value gives a null pointer and counts as no match.
    const auto* text = sqlite3_value_text(argv[0]);
    const auto* needle = static_cast<const std::string*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, text && ByteScan(text, std::size_t(sqlite3_value_bytes(argv[0])), *needle));
}

struct Fixture
{
    wxSQLite3::Database db;
    Fixture()
    {
        RegisterUnicodeSqlExtension();
        db.Open(wxS(":memory:"));
        db.ExecuteUpdate("CREATE TABLE log(id INTEGER PRIMARY KEY, txt TEXT)");
        // One transaction around all the inserts, otherwise SQLite would commit each of the
        // 100,000 rows separately.
        db.Begin();
        wxSQLite3::Statement ins = db.PrepareStatement("INSERT INTO log(txt) VALUES(?)");
        for (const std::string& t : TheCorpus().texts) {
            ins.Bind(1, t.c_str());
            ins.ExecuteUpdate();
        }
        db.Commit();
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

// Indexed by the benchmarks' Arg values. Keep them lower-case ASCII letters for ByteScan, and
// static, because SQLite holds a pointer to the one in use.
const std::string kNeedles[] = {"ent", "historique"};

// Lower-case needle: the byte scan compares (byte | 0x20) with it.
int RunLike(const std::string& needle)
{
    // Prepared anew on each call, so the measured time includes compiling the statement.
    wxSQLite3::Statement st = TheFixture().db.PrepareStatement("SELECT count(*) FROM log WHERE txt LIKE ?");
    st.Bind(1, ("%" + needle + "%").c_str());
    return st.ExecuteScalar();
}

int RunSqlScan(const std::string& needle)
{
    sqlite3* h = TheFixture().db.GetDatabaseHandle();
    // Registering again under the same name and argument count replaces the previous function,
    // which is how the needle changes between calls. The needle travels as user data, not as an
    // SQL argument, and is not copied.
    sqlite3_create_function(h, "bytescan", 1, SQLITE_UTF8, const_cast<std::string*>(&needle), ByteScanFunc, nullptr,
                            nullptr);
    return TheFixture().db.ExecuteScalar("SELECT count(*) FROM log WHERE bytescan(txt)");
}

int RunMemScan(const std::string& needle)
{
    int n = 0;
    for (const std::string& t : TheCorpus().texts)
        n += ByteScan(reinterpret_cast<const unsigned char*>(t.data()), t.size(), needle);
    return n;
}

void BM_Like(benchmark::State& state)
{
    const std::string& needle = kNeedles[state.range(0)];
    // Fills the database before the timed loop; otherwise the first iteration would pay for it.
    TheFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunLike(needle));
    state.SetLabel("%" + needle + "%");
}
BENCHMARK(BM_Like)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SqlByteScan(benchmark::State& state)
{
    const std::string& needle = kNeedles[state.range(0)];
    TheFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunSqlScan(needle));
    state.SetLabel(needle);
}
BENCHMARK(BM_SqlByteScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemoryByteScan(benchmark::State& state)
{
    const std::string& needle = kNeedles[state.range(0)];
    // Only the texts are needed here, so the database is not built for this benchmark.
    TheCorpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunMemScan(needle));
    state.SetLabel(needle);
}
BENCHMARK(BM_MemoryByteScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Returns the fourth smallest of seven times, so one slow run cannot shift the figure. The row
// count is the last run's.
double MedianMs(int (*run)(const std::string&), const std::string& needle, int& result)
{
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        result = run(needle);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void PrintSummary()
{
    std::size_t bytes = 0;
    for (const std::string& t : TheCorpus().texts)
        bytes += t.size();
    std::printf("\n%zu texts, %.1f MB\n", TheCorpus().texts.size(), double(bytes) / 1e6);
    for (const std::string& needle : kNeedles) {
        int likeRows = 0, sqlRows = 0, memRows = 0;
        // If a filter skipped the SQL benchmarks, the database is built inside the first of these
        // runs; the median hides that cost.
        const double like = MedianMs(RunLike, needle, likeRows);
        const double sql = MedianMs(RunSqlScan, needle, sqlRows);
        const double mem = MedianMs(RunMemScan, needle, memRows);
        // A ratio of 2.00 means LIKE took twice as long as the scan. The row counts stand side by
        // side to show whether the methods matched equally many texts.
        std::printf("LIKE '%%%s%%': %.1f ms (%d rows); byte scan via SQL %.1f ms (%d rows), ratio %.2f; "
                    "in memory %.1f ms (%d rows), ratio %.2f\n",
                    needle.c_str(), like, likeRows, sql, sqlRows, like / sql, mem, memRows, like / mem);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever is left is an
    // error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
