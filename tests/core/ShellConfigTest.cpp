// The settings file's health check and backup copy, private modes, the
// program's folders and portable paths.

#include "core/shell/ConfigEntries.h"
#include "core/program/ConfigBytes.h"
#include "core/program/ConfigFile.h"
#include "core/program/ConfigText.h"
#include "core/program/ShellPaths.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/init.h>
#include <wx/mstream.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct WxBase : ::testing::Environment
{
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new WxBase);

// Lines longer than this were set aside while the toolkit read the file.
constexpr size_t kLongConfigLine = 64 * 1024;

const char kHealthy[] = "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=9\n";
const char kOlder[] = "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=7\n";
const char kSealed[] = "[Options]\nConfigOK=1\nConfigSealed=1\nNumberOfDuplicateCheck=9\n"
                       "[Layout]\nWidth=300\nHeight=400\n[ConfigEnd]\nEnd=1\n";

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

unsigned Mode(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

std::vector<std::string> BrokenCopies(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".broken-") != std::string::npos)
            out.push_back(e.path().string());
    }
    return out;
}

// The copies of the settings file itself, or of its backup.
std::vector<std::string> CopiesOf(const std::string& dir, bool backup)
{
    std::vector<std::string> out;
    for (const std::string& p : BrokenCopies(dir))
        if ((p.find(".bak.broken-") != std::string::npos) == backup)
            out.push_back(p);
    return out;
}

class ConfigTest : public ::testing::Test
{
protected:
    void TearDown() override { delete wxConfigBase::Set(nullptr); }

    testsupport::TempDir m_dir;
    const std::string m_file = m_dir.File("kestrivon.cfg");
    const std::string m_bak = m_file + ".bak";
};

// What the start finds, and what it must leave: the value the settings come
// back with, the backup's contents, and whether the damaged file was kept.
TEST_F(ConfigTest, HealthCheckCases)
{
    const std::string garbage("\x89PNG\r\n\x1a\n\0\0\xff\xfe binary", 20);
    const auto nul = [](const std::string& before, const std::string& after) { return before + '\0' + after; };
    struct Case
    {
        const char* name;
        std::optional<std::string> file, bak;
        long expectValue;         // NumberOfDuplicateCheck after the start (-1 unset)
        bool expectRestored;
        bool expectKeptAside;
        std::optional<std::string> expectBak; // nullopt: same as the file afterwards
        std::optional<std::string> expectBakAside = std::nullopt; // the damaged backup's copy
        bool expectEndGroupKept = false; // the file as it was, kept for what its end group held
    } cases[] = {
        {"fresh start", std::nullopt, std::nullopt, -1, false, false, std::nullopt},
        {"healthy file refreshes the backup", kHealthy, kOlder, 9, false, false, kHealthy},
        {"empty file with backup", "", kOlder, 7, true, false, kOlder},
        {"empty file without backup", "", std::nullopt, -1, false, false, std::nullopt},
        {"cut short before the health key", "[Options]\nNumberOfDuplicateCheck=3\n[Lay", kOlder, 7,
         true, true, kOlder},
        {"garbage with backup", garbage, kOlder, 7, true, true, kOlder},
        {"garbage without backup", garbage, std::nullopt, -1, false, true, std::nullopt},
        {"old file without the key keeps its settings", "[Options]\nNumberOfDuplicateCheck=4\n",
         std::nullopt, 4, false, true, std::nullopt},
        {"file with its end mark", kSealed, kOlder, 9, false, false, kSealed},
        // Cut short after the health key: without the end mark it is not
        // taken as sound, and the backup is not overwritten.
        {"cut short after the health key", std::string(kSealed).substr(0, 60), kOlder, 7, true, true, kOlder},
        // Cut short before it was ever sealed: the seal's line is gone
        // too, so it is checked against the backup, which it never replaces
        // when that is sealed.
        {"unsealed file cut short, sealed backup", "[Options]\nConfigOK=1\n", kSealed, 9, true, true, kSealed},
        {"unsealed file cut short, unsealed backup", "[Options]\nConfigOK=1\n", kHealthy, 9, true, true, kHealthy},
        {"unsealed file with every key of a sealed backup",
         "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=5\n[Layout]\nWidth=1\nHeight=2\n", kSealed, 5, false,
         false, kSealed},
        // Cut short too, but with more settings than a backup that is not
        // sealed: the file is kept and repaired, the backup put aside.
        {"cut short to the line before the end mark", std::string(kSealed).substr(0, std::string(kSealed).find("[ConfigEnd]")),
         kOlder, 9, false, true, std::nullopt, kOlder},
        {"both cut short, the backup more", std::string(kSealed).substr(0, 60),
         std::string(kSealed).substr(0, std::string(kSealed).find("[ConfigEnd]")), 9, true, true,
         std::string(kSealed).substr(0, std::string(kSealed).find("[ConfigEnd]"))},
        {"both cut short, the file more", std::string(kSealed).substr(0, std::string(kSealed).find("Height")),
         std::string(kSealed).substr(0, 60), 9, false, true, std::nullopt, std::string(kSealed).substr(0, 60)},
        {"cut short, sealed backup with fewer settings", std::string(kSealed).substr(0, std::string(kSealed).find("Height")),
         "[Options]\nConfigOK=1\nConfigSealed=1\nNumberOfDuplicateCheck=6\n[ConfigEnd]\nEnd=1\n", 6, true, true,
         "[Options]\nConfigOK=1\nConfigSealed=1\nNumberOfDuplicateCheck=6\n[ConfigEnd]\nEnd=1\n"},
        // Read whole, laid out otherwise by a hand edit: sound, and written
        // once in the program's layout, which becomes the backup.
        {"a group after the end mark",
         "[Options]\nConfigOK=1\nConfigSealed=1\nNumberOfDuplicateCheck=9\n[ConfigEnd]\nEnd=1\n[Options/Filters]\nA=1\n",
         kOlder, 9, false, false,
         "[Options]\nConfigOK=1\nConfigSealed=1\nNumberOfDuplicateCheck=9\n[Options/Filters]\nA=1\n[ConfigEnd]\nEnd=1\n"},
        {"a group named twice", "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=3\n[Stat]\nW=1\n[Options]\nNumberOfDuplicateCheck=9\n",
         kOlder, 9, false, false,
         "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=9\nConfigSealed=1\n[Stat]\nW=1\n[ConfigEnd]\nEnd=1\n"},
        // A NUL byte ends the toolkit's reading of the whole file: the file
        // is damaged, kept aside, and every setting after the NUL survives
        // the repair.
        {"a NUL in a value of a hand-written file without backup",
         nul("[Options]\nConfigOK=1\nPath=/a", "b\nNumberOfDuplicateCheck=9\n[Layout]\nW=1\n"),
         std::nullopt, 9, false, true, std::nullopt},
        {"a NUL in a value of a sealed file without backup",
         nul("[Options]\nConfigOK=1\nConfigSealed=1\nPath=/a", "b\nNumberOfDuplicateCheck=9\n[ConfigEnd]\nEnd=1\n"),
         std::nullopt, 9, false, true, std::nullopt},
        {"a NUL in a key's name, sealed backup",
         nul("[Options]\nConfigOK=1\nPa", "th=/a\nNumberOfDuplicateCheck=5\n"), kSealed, 9, true, true,
         kSealed},
        {"a NUL in a value, an older backup with fewer settings",
         nul("[Options]\nConfigOK=1\nPath=/a", "b\nNumberOfDuplicateCheck=9\n[Layout]\nW=1\n"), kOlder, 9,
         false, true, std::nullopt, kOlder},
        // The end group holds the end mark alone: what a hand edit put in
        // it is kept in a copy of the file and told.
        {"a key after the end mark of a hand-written file",
         "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=9\n[ConfigEnd]\nEnd=1\nMine=x\n", kOlder, 9, false, false,
         std::nullopt, std::nullopt, true},
        {"an end group without the mark", "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=9\n[ConfigEnd]\nMine=x\n",
         std::nullopt, 9, false, false, std::nullopt, std::nullopt, true},
        {"a group inside the end group", "[Options]\nConfigOK=1\nNumberOfDuplicateCheck=9\n[ConfigEnd/Mine]\nA=1\n",
         kOlder, 9, false, false, std::nullopt, std::nullopt, true},
        // A key added by hand below the mark of a file this program wrote:
        // the file is sound (the mark is there), the key goes, and the file
        // as it was is kept.
        {"a key after the end mark of a sealed file", std::string(kSealed) + "Mine=x\n", kOlder, 9, false, false,
         std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            fs::remove(e.path());
        if (c.file)
            WriteFile(m_file, *c.file);
        if (c.bak)
            WriteFile(m_bak, *c.bak);

        ConfigOutcome outcome;
        CreateConfig(m_file, &outcome);
        EXPECT_EQ(outcome.notSaved, "");
        std::vector<std::string> endKept;
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            if (e.path().filename().string().find(".kept-") != std::string::npos)
                endKept.push_back(e.path().string());
        if (c.expectEndGroupKept) {
            ASSERT_EQ(endKept.size(), 1u);
            EXPECT_EQ(ReadFile(endKept[0]), c.file);
            EXPECT_EQ(outcome.endGroupKeptAside, wxString(endKept[0]));
            EXPECT_EQ(KeptAsideSettingsNotices(outcome).size(), 1u);
        } else {
            EXPECT_TRUE(endKept.empty());
            EXPECT_EQ(outcome.endGroupKeptAside, "");
        }
        wxConfigBase* config = wxConfigBase::Get(false);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->ReadLong("/Options/NumberOfDuplicateCheck", -1), c.expectValue);
        EXPECT_EQ(config->ReadLong("/Options/ConfigOK", 0), 1);
        EXPECT_EQ(outcome.restoredFromBak, c.expectRestored);

        // Whatever happened, the file on disk is complete and healthy.
        const auto onDisk = ReadFile(m_file);
        ASSERT_TRUE(onDisk);
        EXPECT_NE(onDisk->find("ConfigOK=1"), std::string::npos);
        EXPECT_TRUE(IsConfigFileHealthy(m_file));
        EXPECT_EQ(ReadFile(m_bak), c.expectBak ? c.expectBak : onDisk);

        const auto bakKept = CopiesOf(m_dir.Path(), true);
        if (c.expectBakAside) {
            ASSERT_EQ(bakKept.size(), 1u);
            EXPECT_EQ(ReadFile(bakKept[0]), c.expectBakAside);
            EXPECT_EQ(outcome.bakKeptAside, wxString(bakKept[0]));
        } else {
            EXPECT_TRUE(bakKept.empty());
            EXPECT_EQ(outcome.bakKeptAside, "");
        }
        const auto kept = CopiesOf(m_dir.Path(), false);
        if (c.expectKeptAside) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(ReadFile(kept[0]), c.file);
            EXPECT_EQ(outcome.keptAside, wxString(kept[0]));
        } else {
            EXPECT_TRUE(kept.empty());
        }
        for (const std::string& p : {m_file, m_bak})
            EXPECT_EQ(Mode(p), 0600u) << p;
        delete wxConfigBase::Set(nullptr);
    }
}

// The backup holds the file as it was read at start, not what this run
// changes afterwards; the next healthy start carries the change over.
TEST_F(ConfigTest, BackupIsTheFileAsReadAtStart)
{
    WriteFile(m_file, kHealthy);
    CreateConfig(m_file, nullptr);
    wxConfigBase::Get()->Write("/Options/NumberOfDuplicateCheck", 12);
    // A group made after the start still goes before the end mark.
    wxConfigBase::Get()->Write("/Zeta/New", 1);
    delete wxConfigBase::Set(nullptr); // writes the change
    EXPECT_EQ(ReadFile(m_bak), std::string(kHealthy));
    const std::string written = *ReadFile(m_file);
    EXPECT_NE(written.find("NumberOfDuplicateCheck=12"), std::string::npos);
    EXPECT_LT(written.find("[Zeta]"), written.find("[ConfigEnd]")) << written;
    EXPECT_TRUE(IsConfigFileHealthy(m_file)) << written;
    EXPECT_EQ(Mode(m_file), 0600u);

    CreateConfig(m_file, nullptr);
    EXPECT_EQ(ReadFile(m_bak), ReadFile(m_file));
    // A flush after a further change keeps the mark last.
    wxConfigBase::Get()->Write("/Alpha/Later", 2);
    ASSERT_TRUE(wxConfigBase::Get()->Flush());
    EXPECT_TRUE(IsConfigFileHealthy(m_file)) << *ReadFile(m_file);
}

TEST_F(ConfigTest, EnvironmentReferencesAreReadAsWritten)
{
    WriteFile(m_file, "[Options]\nConfigOK=1\nPath=%HOME%/x $HOME ${HOME}\n");
    CreateConfig(m_file, nullptr);
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/Path"), "%HOME%/x $HOME ${HOME}");
}

// A folder that cannot take the file: the program runs on defaults, says
// what could not be saved, and writes nothing.
TEST_F(ConfigTest, UnwritableFolderRunsAndSaysSo)
{
    WriteFile(m_dir.File("not-a-folder"), "x");
    const std::string file = m_dir.File("not-a-folder/kestrivon.cfg");
    ConfigOutcome outcome;
    CreateConfig(file, &outcome);
    EXPECT_TRUE(outcome.notSaved.Contains("kestrivon.cfg")) << outcome.notSaved;
    ASSERT_NE(wxConfigBase::Get(false), nullptr);
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Options/NumberOfDuplicateCheck", -1), -1);
    EXPECT_EQ(ReadFile(m_dir.File("not-a-folder")), "x");
}

// A disk that fills up while the start writes (simulated with a file size
// limit): the program runs with the settings stored before, says what
// could not be saved, the files on disk stay as they were, and no
// temporary file is left.
TEST_F(ConfigTest, FullDiskKeepsTheOldFiles)
{
    const std::string big = std::string(kHealthy) + "Text=" + std::string(8000, 'x') + "\n";
    struct
    {
        const char* name;
        std::optional<std::string> file, bak;
        long expectValue; // NumberOfDuplicateCheck this run
    } cases[] = {
        {"healthy file, backup refresh fails", big, kOlder, 9},
        {"empty file, backup cannot be restored", "", big, 9},
        {"garbage file cannot be kept aside", std::string(8000, '\x01'), kOlder, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete wxConfigBase::Set(nullptr);
        fs::remove(m_file);
        fs::remove(m_bak);
        if (c.file)
            WriteFile(m_file, *c.file);
        if (c.bak)
            WriteFile(m_bak, *c.bak);

        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        ConfigOutcome outcome;
        CreateConfig(m_file, &outcome);
        ASSERT_NE(wxConfigBase::Get(false), nullptr);
        EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Options/NumberOfDuplicateCheck", -1), c.expectValue);
        // A change this run, flushed while the disk is still full.
        wxConfigBase::Get()->Write("/Options/Changed", 1);
        wxConfigBase::Get()->Flush();
        delete wxConfigBase::Set(nullptr);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(outcome.notSaved.empty());
        EXPECT_EQ(ReadFile(m_file), c.file);
        EXPECT_EQ(ReadFile(m_bak), c.bak);
        EXPECT_TRUE(BrokenCopies(m_dir.Path()).empty());
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 2);
    }
}

// Lines split at '\n' (the last one without it).
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every line that is valid UTF-8 is read and written back exactly as it
// was, whatever bytes other lines hold, and a line that is not is written
// back as its bytes: through a change of this run, its save, and the next
// start. A value the program reads from such a line and writes elsewhere
// keeps its bytes too.
TEST_F(ConfigTest, EveryLineKeepsItsBytes)
{
    const std::string gruesse = "/data/Gr\xc3\xbc\xc3\x9f" "e"; // UTF-8
    const std::string latin1 = "Gr\xfc\xdf" "e";
    struct
    {
        const char* name;
        std::string file;
    } cases[] = {
        {"a Latin-1 comment", "; caf\xe9\n[Options]\nConfigOK=1\nFolder=" + gruesse + "\n"},
        {"a Latin-1 value beside a UTF-8 one", "[Options]\nConfigOK=1\nOld=" + latin1 + "\nFolder=" + gruesse + "\n"},
        {"a Latin-1 key name", "[Options]\nConfigOK=1\n" + latin1 + "=1\nFolder=" + gruesse + "\n"},
        {"a Latin-1 group", "[Options]\nConfigOK=1\nFolder=" + gruesse + "\n[" + latin1 + "]\nA=\xe4\n"},
        {"a file all in Windows-1252", "; \x93quoted\x94\n[Options]\nConfigOK=1\nFolder=" + gruesse +
                                            "\nOld=caf\xe9 \x80\n"},
        {"bytes that are no UTF-8 sequence",
         "[Options]\nConfigOK=1\nOverlong=\xc0\xaf\nSurrogate=\xed\xa0\x80\nTail=\x80\nCut=\xe2\x82\nFF=\xff\n"
         "Short=\xf0\x9f\x98\nFolder=" + gruesse + "\n"},
        // Valid text the stray bytes must not be confused with.
        {"private use, four-byte and marker characters",
         "[Options]\nConfigOK=1\nPrivate=\xef\x9c\x80\xef\x9f\xbf\nFace=\xf0\x9f\x98\x80\nMark=a\xef\xbb\xbf" "b\n"
         "Folder=" + gruesse + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete wxConfigBase::Set(nullptr);
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            fs::remove(e.path());
        WriteFile(m_file, c.file);

        ConfigOutcome outcome;
        CreateConfig(m_file, &outcome);
        EXPECT_TRUE(outcome.wasHealthy);
        wxConfigBase* config = wxConfigBase::Get(false);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->Read("/Options/Folder").utf8_string(), gruesse);
        for (const char* key : {"Old", "Private", "Overlong"})
            if (config->HasEntry(wxString("/Options/") + key))
                config->Write(wxString("/Options/Copy") + key, config->Read(wxString("/Options/") + key));
        config->Write("/Options/Changed", 1);
        ASSERT_TRUE(config->Flush());
        delete wxConfigBase::Set(nullptr);

        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "after the next start" : "after the save");
            const std::string text = *ReadFile(m_file);
            for (const std::string& line : LinesOf(c.file))
                EXPECT_NE(text.find(line + "\n"), std::string::npos) << "lost: " << line << "\nin:\n" << text;
            for (const std::string& line : LinesOf(c.file))
                for (const char* key : {"Old=", "Private=", "Overlong="})
                    if (line.rfind(key, 0) == 0) {
                        EXPECT_NE(text.find("Copy" + line + "\n"), std::string::npos) << text;
                    }
            EXPECT_NE(text.find("Changed=1\n"), std::string::npos) << text;
            EXPECT_TRUE(IsConfigFileSealed(m_file)) << text;
            if (!again) {
                CreateConfig(m_file, &outcome);
                EXPECT_TRUE(outcome.wasHealthy);
                EXPECT_EQ(wxConfigBase::Get()->Read("/Options/Folder").utf8_string(), gruesse);
                delete wxConfigBase::Set(nullptr);
                EXPECT_EQ(ReadFile(m_bak), ReadFile(m_file));
            }
        }
        EXPECT_TRUE(BrokenCopies(m_dir.Path()).empty());
    }
}

// A line of megabytes is read, kept and written back as a short one is:
// the program reads from it the value the toolkit reads, its bytes come back
// exactly through a change, a save and the next start, and a value copied
// from it to another key is written as it was read.
TEST_F(ConfigTest, LongLinesKeepTheirBytesAndValues)
{
    const std::string x(kLongConfigLine + 1000, 'x');
    struct
    {
        const char* name;
        std::string line;
        const char* key; // none for a comment
    } cases[] = {
        {"a plain value", "Long=" + x, "Long"},
        {"blanks round the '=', a quoted value with escapes", "Long \t=  \"  a\\\"b\\\\c\\t" + x + "  \"", "Long"},
        {"Latin-1 bytes and a $ reference", "Long=caf\xe9 $HOME " + x, "Long"},
        {"a key with an escaped '='", "Lo\\=ng=" + x, "Lo=ng"},
        {"a second token-like value beside it", "Long=" + x + "\nShort=KestrivonLongLine0n0", "Long"},
        {"a comment", "; " + x, nullptr},
        {"a comment after blanks", "  # caf\xe9 " + x, nullptr},
        {"a line without '='", "  " + x, nullptr},
        {"a value just at the limit", "Long=" + std::string(kLongConfigLine - 5, 'y'), "Long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete wxConfigBase::Set(nullptr);
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            fs::remove(e.path());
        const std::string file = "[Options]\nConfigOK=1\n" + c.line + "\nAfter=1\n[Zeta]\nZ=2\n";
        WriteFile(m_file, file);
        wxString expected;
        if (c.key) {
            wxMemoryInputStream in(file.data(), file.size());
            wxFileConfig reference(in, ConfigBytesConv());
            reference.SetExpandEnvVars(false);
            expected = reference.Read(wxString("/Options/") + c.key, wxString());
            ASSERT_GT(expected.size(), kLongConfigLine - 10);
        }

        ConfigOutcome outcome;
        CreateConfig(m_file, &outcome);
        EXPECT_TRUE(outcome.wasHealthy);
        wxConfigBase* config = wxConfigBase::Get(false);
        ASSERT_NE(config, nullptr);
        if (c.key) {
            const wxString value = config->Read(wxString("/Options/") + c.key);
            EXPECT_TRUE(value == expected) << value.size() << " characters against " << expected.size();
            config->Write("/Options/Copy", value);
            // The same value written back changes nothing.
            config->Write(wxString("/Options/") + c.key, value);
        }
        if (c.line.find("Short=") != std::string::npos) {
            EXPECT_EQ(config->Read("/Options/Short"), "KestrivonLongLine0n0");
        }
        config->Write("/Options/Changed", 1);
        ASSERT_TRUE(config->Flush());
        delete wxConfigBase::Set(nullptr);

        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "after the next start" : "after the save");
            const std::string text = *ReadFile(m_file);
            for (const std::string& line : LinesOf(file))
                EXPECT_NE(text.find(line + "\n"), std::string::npos)
                    << "lost a line of " << line.size() << " bytes starting " << line.substr(0, 40);
            EXPECT_NE(text.find("Changed=1\n"), std::string::npos);
            EXPECT_TRUE(IsConfigFileSealed(m_file));
            CreateConfig(m_file, &outcome);
            EXPECT_TRUE(outcome.wasHealthy);
            if (c.key) {
                EXPECT_TRUE(wxConfigBase::Get()->Read("/Options/Copy") == expected);
            }
            EXPECT_EQ(wxConfigBase::Get()->ReadLong("/Zeta/Z", 0), 2);
            delete wxConfigBase::Set(nullptr);
            EXPECT_EQ(ReadFile(m_bak), ReadFile(m_file));
        }
        EXPECT_TRUE(BrokenCopies(m_dir.Path()).empty());
    }
}

TEST_F(ConfigTest, CopyBakFileBothWays)
{
    EXPECT_FALSE(CopyBakFile(m_file, true)); // no source
    EXPECT_FALSE(fs::exists(m_bak));
    WriteFile(m_file, "one");
    ASSERT_TRUE(CopyBakFile(m_file, true));
    EXPECT_EQ(ReadFile(m_bak), "one");
    EXPECT_EQ(Mode(m_bak), 0600u);
    WriteFile(m_file, "two, longer");
    WriteFile(m_bak, "b");
    ASSERT_TRUE(CopyBakFile(m_file, false));
    EXPECT_EQ(ReadFile(m_file), "b");
    // Only the two files: no temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.Path()), fs::directory_iterator()), 2);
}

// Every entry the toolkit reads from `text`, by its full path.
ConfigEntries EntriesOf(const std::string& text)
{
    // A group named twice fails the toolkit's own check while it reads.
    wxAssertHandler_t handler = wxSetAssertHandler(nullptr);
    wxMemoryInputStream in(text.data(), text.size());
    wxFileConfig config(in);
    wxSetAssertHandler(handler);
    return ReadConfigEntries(config);
}

// The layout every write leaves: each group once, below its parent, the
// end mark last. The toolkit reads the same entries from the result as from
// the text, and a second pass changes nothing.
TEST(ConfigText, TidyCases)
{
    const std::string deep = "[" + [] {
        std::string path;
        for (int i = 0; i < 20000; ++i)
            path += "a/";
        return path;
    }() + "]\nx=1\n";
    struct
    {
        const char* name;
        std::string text, expect;
    } cases[] = {
        {"already in order, comments and blank lines kept",
         "; settings\n[Options]\nA=1\n\n[Options/Filters]\nP=x\n[Tab/1]\ntype=1\n[ConfigEnd]\nEnd=1\n",
         "; settings\n[Options]\nA=1\n\n[Options/Filters]\nP=x\n[Tab/1]\ntype=1\n[ConfigEnd]\nEnd=1\n"},
        {"a subgroup after another top group",
         "[Options]\nA=1\n[Tab/1]\ntype=1\n[Layout]\nW=1\n[Options/Filters]\nP=x\n",
         "[Options]\nA=1\n[Options/Filters]\nP=x\n[Tab/1]\ntype=1\n[Layout]\nW=1\n"},
        {"the end mark before other groups", "[Options]\nA=1\n[ConfigEnd]\nEnd=1\n[Tab/1]\ntype=1\n[Stat]\nW=1\n",
         "[Options]\nA=1\n[Tab/1]\ntype=1\n[Stat]\nW=1\n[ConfigEnd]\nEnd=1\n"},
        {"a group named twice, the later value kept", "[Options]\nA=1\nB=1\n[Stat]\nW=1\n[Options]\nA=2\nC=3\n",
         "[Options]\nB=1\nA=2\nC=3\n[Stat]\nW=1\n"},
        {"a key given twice in one group", "[Options]\nA=1\nB=2\nA=3\n", "[Options]\nB=2\nA=3\n"},
        {"names without regard to case", "[Options]\nA=1\n[Stat]\nW=1\n[options]\na = 2\n[CONFIGEND]\nEnd=1\n[tab/1]\nt=1\n",
         "[Options]\nA= 2\n[Stat]\nW=1\n[tab/1]\nt=1\n[CONFIGEND]\nEnd=1\n"},
        {"paths as the toolkit reads them", "[Tab/1]\nt=1\n[Stat]\nW=1\n[Stat/../Tab//1]\nu=2\n[Opt\\ ions]\nA=1\n[Opt ions]\nB=2\n",
         "[Tab/1]\nt=1\nu=2\n[Stat]\nW=1\n[Opt\\ ions]\nA=1\nB=2\n"},
        {"a parent named only through its subgroup", "[A/B]\nx=1\n[C]\ny=1\n[A]\nz=1\n", "[A]\nz=1\n[A/B]\nx=1\n[C]\ny=1\n"},
        {"entries before any group stay first", "[Options]\nA=1\n[]\nTop=1\n", "Top=1\n[Options]\nA=1\n"},
        {"lines the toolkit skips stay in their group", "[Options]\nA=1\n[broken\nnot an entry\n[Stat]\nW=1\n[Options]\nB=1\n",
         "[Options]\nA=1\n[broken\nnot an entry\nB=1\n[Stat]\nW=1\n"},
        {"DOS line ends and no last line end", "[Options]\r\nA=1\r\n[ConfigEnd]\r\nEnd=1", "[Options]\nA=1\n[ConfigEnd]\nEnd=1\n"},
        {"a byte order mark", "\xEF\xBB\xBF[Options]\nA=1\n[Stat]\nW=1\n[Options]\nB=2\n", "[Options]\nA=1\nB=2\n[Stat]\nW=1\n"},
        {"a comment after the end mark goes above it", "[Options]\nA=1\n[ConfigEnd]\nEnd=1\n; mine\n",
         "[Options]\nA=1\n; mine\n[ConfigEnd]\nEnd=1\n"},
        {"comments and blank lines in the end group go above it",
         "[Options]\nA=1\n[ConfigEnd]\n# why\nEnd=1\n\n; mine\n", "[Options]\nA=1\n# why\n\n; mine\n[ConfigEnd]\nEnd=1\n"},
        {"a comment after the end mark with groups behind it",
         "[Options]\nA=1\n[ConfigEnd]\nEnd=1\n; mine\n[Stat]\nW=1\n", "[Options]\nA=1\n[Stat]\nW=1\n; mine\n[ConfigEnd]\nEnd=1\n"},
        {"empty", "", ""},
        {"a hostile nesting", deep, deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tidy = TidyConfigText(c.text, "ConfigEnd");
        EXPECT_EQ(tidy, c.expect);
        EXPECT_EQ(TidyConfigText(tidy, "ConfigEnd"), tidy);
        if (c.text.size() < 1000) {
            EXPECT_EQ(EntriesOf(tidy), EntriesOf(c.text));
        }
    }
}

// Opens `path` for writing once `deadline` has passed, which ends a reader
// stuck in open() on the pipe there; the test then fails instead of
// hanging.
template <class F> auto WithPipeDeadline(const std::string& path, F work)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "waited on the pipe " << path;
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    return done.get();
}

// Something other than a regular file in the place of the settings file or
// its backup is neither read nor replaced, at the start and by the backups
// made later; the run has the settings it can read and is told which file
// was refused.
TEST_F(ConfigTest, NoRegularFileIsLeftAlone)
{
    const auto pipe = [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); };
    const auto folder = [](const std::string& p) { fs::create_directory(p); };
    const auto device = [](const std::string& p) { fs::create_symlink("/dev/zero", p); };
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> fileKind, bakKind; // nullptr: a regular file with settings
        long expectValue;
        bool expectUsesBak;
    } cases[] = {
        {"settings file a pipe", pipe, nullptr, 7, true},
        {"settings file a folder", folder, nullptr, 7, true},
        {"settings file a link to a device", device, nullptr, 7, true},
        {"backup a pipe", nullptr, pipe, 9, false},
        {"backup a link to a device", nullptr, device, 9, false},
        {"both pipes", pipe, pipe, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& p : {m_file, m_bak})
            fs::remove(p);
        if (c.fileKind)
            c.fileKind(m_file);
        else
            WriteFile(m_file, kHealthy);
        if (c.bakKind)
            c.bakKind(m_bak);
        else
            WriteFile(m_bak, kOlder);
        struct stat fileBefore{}, bakBefore{};
        lstat(m_file.c_str(), &fileBefore);
        lstat(m_bak.c_str(), &bakBefore);

        const ConfigOutcome outcome = WithPipeDeadline(c.fileKind ? m_file : m_bak, [&] {
            ConfigOutcome o;
            CreateConfig(m_file, &o);
            return o;
        });
        EXPECT_EQ(outcome.refusedFile, c.fileKind ? wxString(m_file) : wxString());
        EXPECT_EQ(outcome.refusedBak, c.bakKind ? wxString(m_bak) : wxString());
        EXPECT_EQ(outcome.usesBak, c.expectUsesBak);
        EXPECT_EQ(outcome.notSaved, "");
        const wxString notice = RefusedSettingsNotice(outcome);
        EXPECT_EQ(notice.Contains(m_file + "\""), bool(c.fileKind)) << notice;
        EXPECT_EQ(notice.Contains(m_bak + "\""), bool(c.bakKind)) << notice;
        wxConfigBase* config = wxConfigBase::Get(false);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->ReadLong("/Options/NumberOfDuplicateCheck", -1), c.expectValue);

        // A change flushed, then the backup made as Options does at OK.
        config->Write("/Options/Changed", 1);
        config->Flush();
        WithPipeDeadline(c.bakKind ? m_bak : m_file, [&] { return CopyBakFile(m_file, true); });
        delete wxConfigBase::Set(nullptr);

        struct stat fileAfter{}, bakAfter{};
        lstat(m_file.c_str(), &fileAfter);
        lstat(m_bak.c_str(), &bakAfter);
        if (c.fileKind) {
            EXPECT_EQ(fileAfter.st_mode, fileBefore.st_mode);
            EXPECT_EQ(fileAfter.st_ino, fileBefore.st_ino);
        } else {
            EXPECT_NE(ReadFile(m_file)->find("Changed=1"), std::string::npos);
        }
        if (c.bakKind) {
            EXPECT_EQ(bakAfter.st_mode, bakBefore.st_mode);
            EXPECT_EQ(bakAfter.st_ino, bakBefore.st_ino);
        } else if (c.fileKind) {
            EXPECT_EQ(ReadFile(m_bak), std::string(kOlder));
        }
        EXPECT_TRUE(BrokenCopies(m_dir.Path()).empty());
        for (const std::string& p : {m_file, m_bak})
            if (fs::is_directory(fs::symlink_status(p)))
                fs::remove(p);
    }
}

TEST(ShellPaths, FoldersForNormalAndPortableRuns)
{
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    ShellFolders f = ComputeShellFolders("/opt/kestrivon/bin/kestrivon", false);
    EXPECT_EQ(f.programFolder, "/opt/kestrivon/bin/");
    EXPECT_EQ(f.dataFolder, "/srv/data/Kestrivon/");
    EXPECT_EQ(f.resourceArchiveUrl.ToStdString(), "file:///opt/kestrivon/bin/resource.bin");

    f = ComputeShellFolders("/media/stick/kestrivon", true);
    EXPECT_EQ(f.dataFolder, "/media/stick/");

    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "relative/path", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(ComputeShellFolders("/x/kestrivon", false).dataFolder, "/home/u/.local/share/Kestrivon/");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ComputeShellFolders("/x/kestrivon", false).dataFolder, "/home/u/.local/share/Kestrivon/");
    setenv("HOME", home.c_str(), 1);
}

TEST(ShellPaths, PortablePathsAndProgramNames)
{
    const wxString program = "/media/Stick/Kestrivon/";
    struct
    {
        const char* path;
        bool portable;
        const char* expect;
    } cases[] = {
        {"/media/Stick/Kestrivon/data/tovel.db", true, "data/tovel.db"},
        {"/media/Stick/Kestrivon/tovel.db", true, "tovel.db"},
        {"/media/stick/Kestrivon/tovel.db", true, "/media/stick/Kestrivon/tovel.db"}, // other case: other folder
        {"/media/Stick/KestrivonX/tovel.db", true, "/media/Stick/KestrivonX/tovel.db"},
        {"/home/u/tovel.db", true, "/home/u/tovel.db"},
        {"/media/Stick/Kestrivon/data/tovel.db", false, "/media/Stick/Kestrivon/data/tovel.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakePathPortable(c.path, c.portable, program), c.expect) << c.path;

    EXPECT_TRUE(IsPortableProgramName("/opt/kestrivon-portable"));
    EXPECT_TRUE(IsPortableProgramName("/opt/Kestrivon-Portable.bin"));
    EXPECT_FALSE(IsPortableProgramName("/opt/kestrivon-PORTABLE"));
    EXPECT_FALSE(IsPortableProgramName("/opt-portable/kestrivon"));
}

// The data folder is made private and the settings file opened in it.
TEST(ShellPaths, InitCreatesAPrivateDataFolder)
{
    testsupport::TempDir dir;
    setenv("XDG_DATA_HOME", dir.File("share").c_str(), 1);
    ConfigOutcome outcome;
    wxString error;
    ASSERT_TRUE(InitPathsAndConfig("/opt/k/kestrivon", false, &outcome, &error)) << error;
    EXPECT_EQ(g_dataFolder, wxString(dir.File("share/Kestrivon/")));
    EXPECT_EQ(Mode(dir.File("share/Kestrivon")), 0700u);
    EXPECT_EQ(Mode(dir.File("share/Kestrivon/kestrivon.cfg")), 0600u);
    EXPECT_EQ(Mode(dir.File("share/Kestrivon/kestrivon.cfg.bak")), 0600u);
    delete wxConfigBase::Set(nullptr);

    // A file in the way of the data folder: a clear error, no settings.
    setenv("XDG_DATA_HOME", dir.File("share/Kestrivon/kestrivon.cfg").c_str(), 1);
    EXPECT_FALSE(InitPathsAndConfig("/opt/k/kestrivon", false, &outcome, &error));
    EXPECT_TRUE(error.Contains("is not a folder") || error.Contains("Cannot create")) << error;
    EXPECT_EQ(wxConfigBase::Get(false), nullptr);
    unsetenv("XDG_DATA_HOME");
}

} // namespace
