// How long the settings file takes to open at a start (read, checked, laid
// out, its backup made) and to be written after one change, with long
// lines in it: one line of 16 MB, and 258 lines of 65,000 bytes (about the
// same size). The times of the program's whole start are in
// settings-long-line.sh.
//
//   build/bench/bench_settings_file_bench [RUNS]

#include "core/program/ConfigFile.h"

#include <wx/config.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// COUNT lines "LongLineN=xxx..." of BYTES bytes each between the usual
// settings, as a user wrote them (not sealed).
std::string Settings(int count, size_t bytes)
{
    std::string text = "[Options]\nConfigOK=1\n";
    for (int i = 1; i <= count; ++i) {
        const std::string key = "LongLine" + std::to_string(i) + "=";
        text += key + std::string(bytes - key.size(), 'x') + "\n";
    }
    return text + "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n";
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path work = fs::temp_directory_path() / ("kestrivon-settings-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string file = (work / "kestrivon.cfg").string();
    struct Shape
    {
        int count;
        size_t bytes;
    } shapes[] = {{1, 16u << 20}, {258, 65000}};
    std::printf("%-12s %16s %16s %16s\n", "lines", "hand-written_ms", "sealed_ms", "one_change_ms");
    for (const Shape& shape : shapes) {
        const std::string text = Settings(shape.count, shape.bytes);
        std::vector<double> handWritten, sealed, change;
        for (int run = 0; run < runs; ++run) {
            fs::remove(file + ".bak");
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
            ConfigOutcome outcome;
            const auto t0 = std::chrono::steady_clock::now();
            CreateConfig(wxString::FromUTF8(file), &outcome);
            const auto t1 = std::chrono::steady_clock::now();
            // The next start: the file is sealed now, with its backup.
            CreateConfig(wxString::FromUTF8(file), &outcome);
            const auto t2 = std::chrono::steady_clock::now();
            wxConfigBase::Get()->Write("/Options/Changed", run);
            wxConfigBase::Get()->Flush();
            const auto t3 = std::chrono::steady_clock::now();
            delete wxConfigBase::Set(nullptr);
            handWritten.push_back(Ms(t1 - t0));
            sealed.push_back(Ms(t2 - t1));
            change.push_back(Ms(t3 - t2));
        }
        std::printf("%-12s %16.1f %16.1f %16.1f\n",
                    (std::to_string(shape.count) + "x" + std::to_string(shape.bytes)).c_str(), Median(handWritten),
                    Median(sealed), Median(change));
    }
    fs::remove_all(work);
    return 0;
}
