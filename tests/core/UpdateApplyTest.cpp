// Applying a portable update end to end in a temporary folder: the checks of
// a package before anything is touched, the update script's swap with its
// journal, roll-back and restart, the kill points, the log, and the clean-up
// of the started package. A stand-in program plays the running program: it
// stages, starts the script and answers on the script's socket.

#include "core/updates/PortablePackage.h"
#include "core/updates/UpdateLauncher.h"

#include "support/Process.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <csignal>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace AppUpdate;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ------------------------------------------------------------ zip fixtures

struct ZipItem
{
    // The constructor lets the test tables give only the arguments a case is about. Left at its
    // defaults, an item is a regular file (type bits 0100000) with permissions 0644, an honest
    // size and a correct checksum.
    ZipItem(std::string n, std::string d, std::uint32_t mode = 0100644, std::optional<std::uint32_t> declared = {},
            bool crcWrong = false)
        : name(std::move(n)), data(std::move(d)), unixMode(mode), declaredSize(declared), badCrc(crcWrong)
    {
    }
    std::string name;
    std::string data;
    std::uint32_t unixMode;
    // When empty, WriteZip declares the true length of the data. A value replaces only the
    // expanded size; the stored size and the bytes themselves stay true, so a huge entry costs one
    // byte on disk.
    std::optional<std::uint32_t> declaredSize; // a lie in the directory
    bool badCrc;
};

// Appends the low 16 bits with the low byte first, as zip fields are stored; higher bits are
// dropped. The shift binds before the mask, so 0x0314 is written as 14 03.
void Put16(std::string& s, unsigned v) { s += char(v & 255), s += char(v >> 8 & 255); }
void Put32(std::string& s, std::uint32_t v)
{
    // Lowest byte first again: the signature 0x04034b50 comes out as 50 4b 03 04, the "PK" mark at
    // the start of a zip file.
    for (int i = 0; i < 4; ++i)
        s += char(v >> (8 * i) & 255);
}

// A stored (uncompressed) zip written byte by byte, so that the names,
// types and sizes are exactly what a hostile package could hold.
void WriteZip(const std::string& path, const std::vector<ZipItem>& items)
{
    // Entries and their directory records grow side by side in two strings, because the directory
    // has to follow all the entries in the file while each of its records needs the offset of its
    // own entry.
    std::string body, central;
    for (const ZipItem& it : items) {
        std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), uInt(it.data.size())));
        // Flipping one bit guarantees a checksum that differs from the right one, whatever the
        // data is. The same wrong value goes into both headers, so they agree with each other and
        // only the data contradicts them.
        if (it.badCrc)
            crc ^= 1;
        const std::uint32_t size = std::uint32_t(it.data.size());
        const std::uint32_t declared = it.declaredSize.value_or(size);
        // Must be taken before anything of this entry is appended: it is where the entry's local
        // header begins, and the directory record below points there.
        const std::uint32_t offset = std::uint32_t(body.size());
        Put32(body, 0x04034b50);
        // Version 1.0, no flags, method 0 (stored), time 0, date 0x21. The date packs year, month
        // and day as 7, 4 and 5 bits, so 0x21 is year 0, month 1, day 1, that is 1 January 1980; a
        // plain 0 would be month 0, day 0.
        Put16(body, 10), Put16(body, 0), Put16(body, 0), Put16(body, 0), Put16(body, 0x21);
        // Compressed size, then expanded size. For a stored entry the two are equal unless the
        // item declares another size.
        Put32(body, crc), Put32(body, size), Put32(body, declared);
        Put16(body, unsigned(it.name.size())), Put16(body, 0);
        body += it.name + it.data;
        Put32(central, 0x02014b50);
        // The high byte 3 says the entry was made on Unix, which is what gives the upper half of
        // the external attributes its meaning as a file mode. Without it, a reader has no ground
        // to see a symlink or fifo in the entry.
        Put16(central, 3u << 8 | 20), Put16(central, 10), Put16(central, 0), Put16(central, 0);
        Put16(central, 0), Put16(central, 0x21);
        Put32(central, crc), Put32(central, size), Put32(central, declared);
        Put16(central, unsigned(it.name.size())), Put16(central, 0), Put16(central, 0), Put16(central, 0);
        // The mode, type bits included, sits in the upper 16 bits of the external attributes:
        // 0100644 is 0x81A4 and is stored as 0x81A40000.
        Put16(central, 0), Put32(central, it.unixMode << 16), Put32(central, offset);
        central += it.name;
    }
    std::string end;
    Put32(end, 0x06054b50);
    // Both disk numbers are 0, then the entry count appears twice, for this disk and in total. The
    // field has 16 bits, which the largest package here, 6,001 entries, fits.
    Put16(end, 0), Put16(end, 0), Put16(end, unsigned(items.size())), Put16(end, unsigned(items.size()));
    // The directory begins where the entries end, so its offset is the size of the body. This
    // holds only while the pieces are written in the order body, directory, end record.
    Put32(end, std::uint32_t(central.size())), Put32(end, std::uint32_t(body.size())), Put16(end, 0);
    std::ofstream(path, std::ios::binary) << body << central << end;
}

// A file that is missing or cannot be opened reads as an empty string, not as an error.
// WaitForStart depends on this, since it polls a report that may not exist yet.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the missing parent folders, so a test can name a deep path directly. The mode is set by
// chmod after the stream has closed, so neither the umask nor the mode of an already existing file
// affects the result.
void WriteFile(const std::string& path, const std::string& data, mode_t mode = 0644)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    ::chmod(path.c_str(), mode);
}

std::string Sha256(const std::string& data)
{
    unsigned char md[32];
    unsigned len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    std::string hex;
    // Room for two hex digits and the terminating zero. The padded format keeps two digits for
    // small bytes, so 0x0a becomes "0a" and a hash is 64 characters long.
    char b[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

// Every file below `folder` (Updates/ aside) with its hash.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // Only regular files enter the map, so an empty folder left behind does not show in a
    // comparison of snapshots. ProgramState looks for the sounds folder by itself for that reason.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        if (rel == "Updates") {
            // Keeps the iterator from descending into the folder at its next step; skipping the
            // entry alone would still list everything inside it. Only an Updates folder at the top
            // level matches, as the path compared is relative to the program folder.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[rel] = Sha256(ReadFile(it->path().string()));
    }
    return files;
}

// Goes by the name prefix alone, so a half-made transaction folder counts too. A missing Updates
// folder gives an empty list.
std::vector<std::string> TransactionsIn(const std::string& folder)
{
    std::vector<std::string> found;
    if (fs::exists(folder + "/Updates"))
        for (const auto& e : fs::directory_iterator(folder + "/Updates"))
            if (e.path().filename().string().rfind("portable-", 0) == 0)
                found.push_back(e.path().string());
    return found;
}

// An x86-64 ELF header and nothing else: enough for the check.
std::string ElfHeader(unsigned char elfClass = 2, unsigned machine = 62)
{
    // 64 bytes is the full length of a 64-bit ELF header; the fields not set below stay zero.
    std::string h(64, '\0');
    h[0] = 0x7f, h[1] = 'E', h[2] = 'L', h[3] = 'F';
    // Class 2 is 64-bit and 1 is 32-bit; the next two bytes say little-endian and version 1.
    h[4] = char(elfClass), h[5] = 1, h[6] = 1;
    h[16] = 3;
    // The machine number is 16 bits, low byte first: 62 is x86-64, 3 is 32-bit x86 and 183 is
    // 64-bit ARM. The refusal cases pass the latter two.
    h[18] = char(machine & 255), h[19] = char(machine >> 8);
    return h;
}

// ---------------------------------------------------------------- staging

class UpdateStaging : public ::testing::Test
{
protected:
    // The package path lies inside Updates, which Snapshot leaves out. Writing a new package for
    // each case therefore does not disturb the comparison of the program folder before and after.
    void SetUp() override
    {
        folder = dir.Path() + "/Kestrivon";
        WriteFile(folder + "/kestrivon", ElfHeader() + "old", 0755);
        WriteFile(folder + "/resource.bin", "old pictures");
        WriteFile(folder + "/kestrivon.cfg", "[Options]\n");
        fs::create_directories(folder + "/Updates");
        zip = folder + "/Updates/tvu0001.tmp.zip";
    }

    testsupport::TempDir dir;
    std::string folder, zip;
};

TEST_F(UpdateStaging, RefusedPackagesTouchNothing)
{
    const std::string exe = ElfHeader() + "new";
    struct Case
    {
        const char* what;
        std::vector<ZipItem> items;
        const char* error;
    };
    std::vector<ZipItem> many;
    // The entries are harmless one by one and the executable is present, so only their number,
    // 6,001 in all, is a reason to refuse the package.
    for (int i = 0; i < 6000; ++i)
        many.push_back({"sounds/s" + std::to_string(i) + ".wav", "x"});
    many.push_back({"kestrivon", exe, 0100755});
    // Where the fault is not in the executable itself, a case carries a good one, so that the
    // expected message can come only from the fault named. The size cases work the same way: the
    // single entry is one byte above 128 MiB, while the three of 100 MiB each pass that limit and
    // fail only as a sum of 300 MiB.
    const std::vector<Case> cases = {
        {"climbs out", {{"kestrivon", exe, 0100755}, {"../evil", "x"}}, "Invalid archive path."},
        {"climbs out inside", {{"kestrivon", exe, 0100755}, {"sounds/../../evil.wav", "x"}}, "Invalid archive path."},
        {"absolute", {{"kestrivon", exe, 0100755}, {"/etc/evil", "x"}}, "Absolute archive path rejected."},
        {"drive letter", {{"kestrivon", exe, 0100755}, {"C:/evil", "x"}}, "Absolute archive path rejected."},
        {"dot part", {{"./kestrivon", exe, 0100755}}, "Invalid archive path."},
        {"device name", {{"kestrivon", exe, 0100755}, {"sounds/nul.wav", "x"}}, "Invalid archive path."},
        {"control character", {{"kestrivon", exe, 0100755}, {"a\nb", "x"}}, "Invalid archive path."},
        {"symlink", {{"kestrivon", exe, 0100755}, {"resource.bin", "/etc/passwd", 0120777}},
         "Symbolic links and special files are not allowed in an update: resource.bin"},
        {"fifo", {{"kestrivon", exe, 0100755}, {"sounds/a.wav", "", 0010644}},
         "Symbolic links and special files are not allowed in an update: sounds/a.wav"},
        {"two executables", {{"kestrivon", exe, 0100755}, {"x/Kestrivon-portable", exe, 0100755}},
         "Archive must contain exactly one Kestrivon executable."},
        {"no executable", {{"resource.bin", "new"}}, "Archive must contain exactly one Kestrivon executable."},
        {"not ELF", {{"kestrivon", "#!/bin/sh\necho hi\n" + std::string(64, ' '), 0100755}},
         "Portable executable is not an ELF program."},
        {"32-bit ELF", {{"kestrivon", ElfHeader(1, 3), 0100755}},
         "Portable executable architecture does not match the selected update."},
        {"ARM ELF", {{"kestrivon", ElfHeader(2, 183), 0100755}},
         "Portable executable architecture does not match the selected update."},
        {"6,000 entries", many, "Too many archive entries."},
        {"entry over 128 MiB", {{"kestrivon", exe, 0100755}, {"resource.bin", "x", 0100644, (128u << 20) + 1}},
         "Expanded update is too large."},
        {"total over 256 MiB",
         {{"kestrivon", exe, 0100755},
          {"resource.bin", "x", 0100644, 100u << 20},
          {"sounds/a.wav", "x", 0100644, 100u << 20},
          {"sounds/b.wav", "x", 0100644, 100u << 20}},
         "Expanded update is too large."},
        {"duplicate", {{"kestrivon", exe, 0100755}, {"resource.bin", "a"}, {"RESOURCE.BIN", "b"}},
         "Duplicate destination in archive."},
        {"damaged data", {{"kestrivon", exe, 0100755}, {"resource.bin", "new", 0100644, {}, true}},
         "Archive entry is incomplete."},
    };
    // Taken once for all the cases: every refusal must leave the same state, so a change made by
    // one case would also fail the ones after it.
    const auto before = Snapshot(folder);
    for (const Case& c : cases) {
        WriteZip(zip, c.items);
        StagedUpdate staged;
        std::string error;
        EXPECT_FALSE(StagePortablePackage(zip, folder, "kestrivon", staged, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // A refusal must not hand back a transaction path, otherwise a caller could go on to
        // launch or remove something that was never fully staged.
        EXPECT_TRUE(staged.root.empty()) << c.what;
        EXPECT_TRUE(TransactionsIn(folder).empty()) << c.what << ": a transaction folder was left";
        EXPECT_EQ(Snapshot(folder), before) << c.what;
    }
}

TEST_F(UpdateStaging, DestinationThatIsAFolderOrALinkIsRefused)
{
    WriteZip(zip, {{"kestrivon", ElfHeader(), 0100755}, {"resource.bin", "new"}, {"sounds/a.wav", "x"}});
    StagedUpdate staged;
    std::string error;
    fs::remove(folder + "/resource.bin");
    fs::create_directory(folder + "/resource.bin");
    EXPECT_FALSE(StagePortablePackage(zip, folder, "kestrivon", staged, error));
    EXPECT_EQ(error, "Update destination is a directory or read-only: resource.bin");
    // The first obstacle has to go before the second is set up, or the same error about
    // resource.bin could hide the check of the link. No file is put back: a destination that does
    // not exist yet is no reason for refusal.
    fs::remove(folder + "/resource.bin");
    // The link leads out of the program folder, to the temporary folder above it. Only the parent
    // of sounds/ding.wav style paths is a link here, so the check has to look at each folder on
    // the way and not just at the final file.
    fs::create_directory_symlink(dir.Path(), folder + "/sounds");
    EXPECT_FALSE(StagePortablePackage(zip, folder, "kestrivon", staged, error));
    EXPECT_EQ(error, "Symbolic links in update paths are not supported.");
    EXPECT_TRUE(TransactionsIn(folder).empty());
}

// The executable may sit in a folder of the package; its companions come
// only from that folder, only the listed kinds, in the program's spelling;
// the executable keeps the running program's name and comes last.
TEST_F(UpdateStaging, StagesOnlyWhatAPackageMayCarryExecutableLast)
{
    WriteZip(zip, {{"pkg/", "", 040755},
                   {"pkg/Kestrivon-portable", ElfHeader() + "new", 0100755},
                   {"pkg/resource.bin", "new pictures"},
                   {"pkg/languages/de/messages.mo", "de"},
                   {"pkg/Sounds/Ding.WAV", "ding"},
                   {"pkg/kestrivon.cfg", "[evil]"},
                   {"pkg/history.db3", "evil"},
                   {"pkg/languages/de/evil.so", "evil"},
                   {"resource.bin", "outside the executable's folder"}});
    StagedUpdate staged;
    std::string error;
    ASSERT_TRUE(StagePortablePackage(zip, folder, "kestrivon", staged, error)) << error;
    EXPECT_TRUE(IsTransactionFolder(folder, staged.root));
    // The order is the order of replacement later on. Spelling changes only where the program has
    // its own: languages becomes Languages and Sounds/Ding.WAV becomes sounds/Ding.wav, with the
    // base name kept as packed.
    const std::vector<std::string> expected = {"resource.bin", "Languages/de/messages.mo", "sounds/Ding.wav",
                                               "kestrivon"};
    EXPECT_EQ(staged.files, expected);
    // Paths are relative to the executable's folder and keep the package's spelling. The
    // resource.bin outside that folder appears neither here nor among the staged files.
    EXPECT_EQ(staged.ignored, (std::vector<std::string>{"kestrivon.cfg", "history.db3", "languages/de/evil.so"}));
    // One path per line, in the same order as the staged list and with a newline after the last
    // one.
    EXPECT_EQ(ReadFile(staged.root + "/manifest"), "resource.bin\nLanguages/de/messages.mo\nsounds/Ding.wav\nkestrivon\n");
    EXPECT_EQ(ReadFile(staged.root + "/stage/resource.bin"), "new pictures");
    EXPECT_EQ(ReadFile(staged.root + "/stage/kestrivon"), ElfHeader() + "new");
    struct stat st;
    ASSERT_EQ(::stat((staged.root + "/stage/kestrivon").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    ASSERT_EQ(::stat(staged.root.c_str(), &st), 0);
    // Only the owner may enter the transaction folder, so other users can neither read nor swap
    // the staged files before they are installed.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadFile(folder + "/resource.bin"), "old pictures") << "staging never writes the program folder";
    EXPECT_TRUE(RemoveTransaction(folder, staged.root));
    EXPECT_FALSE(fs::exists(staged.root));
    EXPECT_FALSE(RemoveTransaction(folder, dir.Path())) << "only a transaction folder of this program folder";
}

// ------------------------------------------------------------ the script

std::string StandInBytes()
{
    // Read once per test process and kept, as each fixture, and each round of the looping tests,
    // builds several programs from these bytes.
    static const std::string bytes = ReadFile(UPDATE_STANDIN);
    return bytes;
}

class UpdateScript : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The script and the programs it starts outlive the stand-in that
        // started them; they come back to the test to be waited for.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    // Tests that loop over cases call this again after removing the folder, so it has to rebuild
    // the whole starting state, including the environment. It does not clear the report; those
    // loops remove it themselves.
    void SetUp() override
    {
        folder = dir.Path() + "/Portable Kestrivon";
        report = dir.Path() + "/report.txt";
        // Bytes after the end of an ELF program do not stop it from running, so one binary serves
        // as several distinguishable versions. The tag tells them apart both in file comparisons
        // and in the report.
        oldExe = StandInBytes() + "\nTAG=old\n";
        newExe = StandInBytes() + "\nTAG=new\n";
        WriteFile(folder + "/kestrivon", oldExe, 0755);
        WriteFile(folder + "/resource.bin", "old pictures");
        WriteFile(folder + "/Languages/de/messages.mo", "old german");
        // The user's files, which no update may change.
        WriteFile(folder + "/kestrivon.cfg", "[Options]\nTheme=2\n", 0600);
        WriteFile(folder + "/history.db3", std::string(5000, 'h'), 0600);
        WriteFile(folder + "/Notes/todo.txt", "mine");
        fs::create_directories(folder + "/Updates");
        zip = folder + "/Updates/tvu4a2f.tmp.zip";
        WritePackage(newExe);
        // Must come after the user's files are written; it is the reference that later calls of
        // UserFiles are compared with.
        userBefore = UserFiles();
        ::setenv("KESTRIVON_STANDIN_REPORT", report.c_str(), 1);
        ::setenv("KESTRIVON_UPDATE_EXIT_SECONDS", "10", 1);
        ::unsetenv("KESTRIVON_UPDATE_TEST_KILL_AT");
    }

    // The package at `zip`, its program `exe`.
    void WritePackage(const std::string& exe)
    {
        // The package also brings its own kestrivon.cfg and history.db3 with different contents.
        // If the update ever installed them, UserFiles would no longer equal userBefore.
        WriteZip(zip, {{"Kestrivon/kestrivon", exe, 0100755},
                       {"Kestrivon/resource.bin", "new pictures"},
                       {"Kestrivon/Languages/de/messages.mo", "new german"},
                       {"Kestrivon/sounds/ding.wav", "ding"},
                       {"Kestrivon/kestrivon.cfg", "[Options]\nTheme=0\n"},
                       {"Kestrivon/history.db3", "empty"}});
    }

    // Each call of waitpid collects one ended child and returns its number, which keeps the loop
    // going; 0 means the remaining children still run, and -1 that none are left. Both end the
    // wait, so a program that is still running does not hold up the test.
    void TearDown() override
    {
        ::unsetenv("KESTRIVON_UPDATE_START_SECONDS");
        ::unsetenv("KESTRIVON_UPDATE_TEST_KILL_AT");
        // Reaps what the script started and has ended by now.
        testsupport::WaitUntil([] { return ::waitpid(-1, nullptr, WNOHANG) <= 0; }, 10s);
    }

    std::map<std::string, std::string> UserFiles() const
    {
        auto all = Snapshot(folder);
        std::map<std::string, std::string> user;
        // Indexing the map yields an empty hash for a file that is gone. A deleted user file
        // therefore shows up as a difference instead of dropping out of the comparison.
        for (const char* f : {"kestrivon.cfg", "history.db3", "Notes/todo.txt"})
            user[f] = all[f];
        return user;
    }

    // Runs the stand-in from the folder as the old program; waits for it
    // and for the script it started.
    testsupport::ProcessResult RunUpdate(const std::string& answer)
    {
        auto result = testsupport::Run({folder + "/kestrivon", "--apply", zip, "--folder", folder, "--answer", answer},
                                       {}, 60s);
        const std::size_t at = result.out.find("launched ");
        if (at != std::string::npos) {
            const pid_t script = pid_t(std::stol(result.out.substr(at + 9)));
            // Reaped here (it outlived the stand-in) or by the stand-in.
            EXPECT_TRUE(testsupport::WaitUntil([&] {
                // An ended process still answers signal 0 until it is reaped, so the kill test
                // alone would not do for a child of this process. It covers the other case: reaped
                // elsewhere, the number no longer exists and errno is ESRCH.
                return ::waitpid(script, nullptr, WNOHANG) == script || (::kill(script, 0) != 0 && errno == ESRCH);
            }, 60s)) << "the script did not end";
        }
        return result;
    }

    std::vector<std::string> ReportLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(report));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    bool WaitForStart(const std::string& tag)
    {
        return testsupport::WaitUntil([&] {
            // The text includes the argument and the working folder, so a program that was started
            // without --portable or from elsewhere does not count as started.
            return ReadFile(report).find("started tag=" + tag + " args=--portable cwd=" + folder) != std::string::npos;
        }, 20s);
    }

    std::vector<std::string> LogMessages() const
    {
        std::vector<std::string> messages;
        std::istringstream in(ReadFile(zip + ".log"));
        // A timestamp with seven decimals and a numeric zone offset, then the fixed prefix; the
        // one group catches the message itself.
        const std::regex line(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}[+-]\d\d:\d\d \[Updater\] portable: (.*)$)");
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(l, m, line)) << "log line out of form: " << l;
            // After a failed match the result is empty and the whole line is kept. The malformed
            // line has already failed the test, and the positions of the other messages stay right
            // for the checks by index.
            messages.push_back(m.size() > 1 ? m[1].str() : l);
        }
        return messages;
    }

    // The program files are all the old ones or all the new ones.
    std::string ProgramState()
    {
        const std::string exe = ReadFile(folder + "/kestrivon");
        const std::string res = ReadFile(folder + "/resource.bin");
        const std::string de = ReadFile(folder + "/Languages/de/messages.mo");
        // The old program has no sounds folder, so even an empty one left after a roll-back makes
        // the state "mixed".
        const bool hasSound = fs::exists(folder + "/sounds");
        if (exe == oldExe && res == "old pictures" && de == "old german" && !hasSound)
            return "old";
        if (exe == newExe && res == "new pictures" && de == "new german" && ReadFile(folder + "/sounds/ding.wav") == "ding")
            return "new";
        return "mixed";
    }

    void ExpectUpdatesFolderHoldsOnlyTheLog()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder + "/Updates"))
            names.push_back(e.path().filename().string());
        // Comparing the whole list proves that the package, the script and the transaction folder
        // are gone as well. The order in which the folder is listed does not matter, since one
        // name is expected.
        EXPECT_EQ(names, std::vector<std::string>{"tvu4a2f.tmp.zip.log"});
    }

    testsupport::TempDir dir;
    std::string folder, zip, report, oldExe, newExe;
    std::map<std::string, std::string> userBefore;
};

TEST_F(UpdateScript, GoodPackageSwapsAndStartsTheNewProgram)
{
    const auto run = RunUpdate("accept");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // RunUpdate returns when the script has ended, but the program it started runs on its own, so
    // its line in the report has to be waited for.
    ASSERT_TRUE(WaitForStart("new")) << ReadFile(report) << ReadFile(zip + ".log");
    EXPECT_EQ(ProgramState(), "new");
    EXPECT_EQ(UserFiles(), userBefore) << "configuration, databases and other files stay";
    ExpectUpdatesFolderHoldsOnlyTheLog();
    EXPECT_TRUE(TransactionsIn(folder).empty());
    const auto log = LogMessages();
    // Start, accepted shutdown, four replaced files and completion make 7. The count guards the
    // checks by index below and also rules out extra messages.
    ASSERT_EQ(log.size(), 7u) << ReadFile(zip + ".log");
    EXPECT_EQ(log[0].rfind("helper started; sourcePID=", 0), 0u);
    EXPECT_NE(log[0].find(" target=" + folder), std::string::npos);
    EXPECT_EQ(log[1], "shutdown accepted; waiting for exact source process");
    EXPECT_EQ(log[2], "replaced resource.bin");
    EXPECT_EQ(log[3], "replaced Languages/de/messages.mo");
    EXPECT_EQ(log[4], "replaced sounds/ding.wav");
    EXPECT_EQ(log[5], "replaced kestrivon");
    EXPECT_EQ(log[6], "portable update complete; application restarted with its original filename");
    EXPECT_EQ(ReportLines().size(), 2u) << "asked once, one new program: " << ReadFile(report);
}

TEST_F(UpdateScript, RefusedRequestLeavesEverythingAsItWas)
{
    const auto before = Snapshot(folder);
    const auto run = RunUpdate("refuse");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Snapshot(folder), before);
    const auto log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "FAILED: Application did not accept save/shutdown request.");
    EXPECT_EQ(ReadUpdateFailure(zip + ".log"), wxString("Application did not accept save/shutdown request."));
    ExpectUpdatesFolderHoldsOnlyTheLog();
    // The second line shows that the old program was still running when the script ended, so a
    // refusal costs the user nothing.
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{"asked; answered 0", "script ended while running"}))
        << "no program was started";
}

// The limit is cut from the fixture's 10 seconds to 2 to keep the test short; the next SetUp
// restores it. The old program answers 1 but stays open, so the script must give up before it
// touches a file.
TEST_F(UpdateScript, ProgramThatDoesNotCloseInTimeLeavesEverythingAsItWas)
{
    ::setenv("KESTRIVON_UPDATE_EXIT_SECONDS", "2", 1);
    const auto before = Snapshot(folder);
    const auto run = RunUpdate("linger");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Snapshot(folder), before);
    const auto log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "FAILED: Timed out waiting for application exit.");
    ExpectUpdatesFolderHoldsOnlyTheLog();
    EXPECT_EQ(ReportLines(), (std::vector<std::string>{"asked; answered 1", "script ended while running"}));
}

// As the program closes, a folder of the package becomes a file: the swap
// fails halfway (two files replaced), every replaced file comes back and
// the old program starts again. (A read-only mount or chmod does not stop
// root, which runs these tests; a path part that is a file stops anyone.)
TEST_F(UpdateScript, TargetBlockedHalfwayRollsBackAndRestartsTheOldProgram)
{
    const auto run = RunUpdate("sabotage");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(WaitForStart("old")) << ReadFile(report) << ReadFile(zip + ".log");
    EXPECT_EQ(ReadFile(folder + "/kestrivon"), oldExe);
    EXPECT_EQ(ReadFile(folder + "/resource.bin"), "old pictures");
    EXPECT_EQ(ReadFile(folder + "/Languages/de/messages.mo"), "old german");
    // Roll-back leaves alone what the update did not put there. Because this file remains,
    // ProgramState would say "mixed", and so the program files are checked one by one above.
    EXPECT_EQ(ReadFile(folder + "/sounds"), "in the way\n");
    EXPECT_EQ(UserFiles(), userBefore);
    const auto log = LogMessages();
    ASSERT_GE(log.size(), 5u) << ReadFile(zip + ".log");
    EXPECT_EQ(log[2], "replaced resource.bin");
    EXPECT_EQ(log[3], "replaced Languages/de/messages.mo");
    EXPECT_EQ(log[4], "replacement or launch failed, rolling back: Update destination folder is not a folder: sounds");
    EXPECT_EQ(log.back(), "FAILED: Update destination folder is not a folder: sounds");
    ExpectUpdatesFolderHoldsOnlyTheLog();
    EXPECT_TRUE(TransactionsIn(folder).empty());
}

// A correctly signed package whose program ends at once, or never reports
// that it runs: the backup puts the old files back and the old program
// starts, which then reads why from the log.
TEST_F(UpdateScript, NewProgramThatDoesNotStartIsRolledBack)
{
    struct Case
    {
        const char* tag;
        const char* startSeconds;
    };
    // The two limits prove two different ways of noticing the failure. With 120 seconds, a script
    // that merely waited out its limit would exceed the 60 seconds RunUpdate allows, so the exit
    // itself must be seen; with 2 seconds, the program stays alive and the limit has to end the
    // wait.
    for (const Case& c : {Case{"exits", "120"}, Case{"hangs", "2"}}) {
        SCOPED_TRACE(c.tag);
        // The fixture was already set up once before the body ran. Each round starts from an empty
        // folder and without the report, where a "started" line from the round before would
        // satisfy WaitForStart too early.
        fs::remove_all(folder);
        fs::remove(report);
        SetUp();
        // Has to follow SetUp, which writes the package with the good program to the same path.
        WritePackage(StandInBytes() + "\nTAG=" + c.tag + "\n");
        ::setenv("KESTRIVON_UPDATE_START_SECONDS", c.startSeconds, 1);
        const auto run = RunUpdate("accept");
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        ASSERT_TRUE(WaitForStart("old")) << ReadFile(report) << ReadFile(zip + ".log");
        EXPECT_NE(ReadFile(report).find("started tag=" + std::string(c.tag)), std::string::npos)
            << "the new program was tried first: " << ReadFile(report);
        EXPECT_EQ(ProgramState(), "old");
        EXPECT_EQ(UserFiles(), userBefore);
        const auto log = LogMessages();
        ASSERT_GE(log.size(), 2u) << ReadFile(zip + ".log");
        EXPECT_EQ(log[log.size() - 2], "replacement or launch failed, rolling back: The new program did not start.");
        EXPECT_EQ(ReadUpdateFailure(zip + ".log"), wxString("The new program did not start."));
        ExpectUpdatesFolderHoldsOnlyTheLog();
        EXPECT_TRUE(TransactionsIn(folder).empty());
    }
}

// A replacement that fails after its old file was linked into the backup:
// that file is left as it is (it never changed), the one before comes back.
TEST_F(UpdateScript, FailedMoveAfterBackupRollsBack)
{
    // The whole folder is compared here, which covers both files at once: resource.bin, replaced
    // first and brought back, and messages.mo, whose replacement failed.
    const auto before = Snapshot(folder);
    const auto run = RunUpdate("unstage");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(WaitForStart("old")) << ReadFile(report) << ReadFile(zip + ".log");
    EXPECT_EQ(Snapshot(folder), before);
    const auto log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "FAILED: Cannot replace: Languages/de/messages.mo");
    ExpectUpdatesFolderHoldsOnlyTheLog();
}

// The script killed at each step leaves a folder from which the old or the
// new program starts; the recovery at the next start then makes the whole
// folder old or new, and the user's files never change.
TEST_F(UpdateScript, KilledAtAnyStepLeavesAStartableFolder)
{
    struct Point
    {
        const char* name;
        const char* afterRecovery; // the state once the next start has recovered
    };
    // In the order the script passes them. Installing the executable, the last file of the
    // manifest, is the turning point: killed before it, recovery goes back to the old files;
    // killed from there on, everything else is already new and recovery keeps it.
    const std::vector<Point> points = {
        {"locked", "old"},
        {"accepted", "old"},
        {"closed", "old"},
        {"before:resource.bin", "old"},
        {"backed-up:resource.bin", "old"},
        {"installed:resource.bin", "old"},
        {"before:sounds/ding.wav", "old"},
        {"backed-up:sounds/ding.wav", "old"},
        {"installed:sounds/ding.wav", "old"},
        {"backed-up:kestrivon", "old"},
        {"installed:kestrivon", "new"},
        {"started", "new"},
        {"complete", "new"},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        fs::remove_all(folder);
        fs::remove(report);
        SetUp();
        ::setenv("KESTRIVON_UPDATE_TEST_KILL_AT", p.name, 1);
        const auto run = RunUpdate("accept");
        ::unsetenv("KESTRIVON_UPDATE_TEST_KILL_AT");
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        testsupport::WaitUntil([] { return ::waitpid(-1, nullptr, WNOHANG) <= 0; }, 10s);

        // At once, before any recovery: the executable is whole, old or new,
        // and it starts.
        const std::string exe = ReadFile(folder + "/kestrivon");
        ASSERT_TRUE(exe == oldExe || exe == newExe);
        const std::string tag = exe == newExe ? "new" : "old";
        // Without this, a "started" line written during the update could pass for the start tried
        // next.
        fs::remove(report);
        const auto started = testsupport::Run({folder + "/kestrivon", "--portable"}, {}, 20s);
        EXPECT_EQ(started.exitCode, 0);
        EXPECT_NE(ReadFile(report).find("started tag=" + tag), std::string::npos);

        // Called only after the start above, so that the start is proved to work on the folder
        // exactly as the kill left it.
        RecoverPortableUpdates(folder);
        EXPECT_EQ(ProgramState(), p.afterRecovery);
        EXPECT_TRUE(TransactionsIn(folder).empty());
        EXPECT_EQ(UserFiles(), userBefore);
    }
}

// A transaction that a living script holds is not recovered under it.
TEST_F(UpdateScript, RecoveryLeavesATransactionThatAScriptHolds)
{
    StagedUpdate staged;
    std::string error;
    ASSERT_TRUE(StagePortablePackage(zip, folder, "kestrivon", staged, error)) << error;
    // The shell runs only once flock has the lock, so its "held" on stderr is the sign that
    // recovery can be tried. Calling it sooner could find the lock still free.
    testsupport::Child holder({"flock", staged.root + "/lock", "sh", "-c", "echo held >&2; exec sleep 30"}, true);
    ASSERT_TRUE(holder.WaitForStderr("held", 10s));
    EXPECT_TRUE(RecoverPortableUpdates(folder).empty());
    EXPECT_TRUE(fs::exists(staged.root + "/manifest"));
    holder.Signal(SIGKILL);
    holder.Wait(10s);
    // The same call now reports one recovered transaction, which shows that the empty result
    // before was due to the holder and not to a folder that recovery failed to recognise.
    EXPECT_EQ(RecoverPortableUpdates(folder).size(), 1u);
    EXPECT_FALSE(fs::exists(staged.root));
}

// ------------------------------------------------------------ the launcher

TEST(UpdateLauncher, InstallerCommandLineAndTargetFolder)
{
    struct Q
    {
        const char* in;
        const char* out;
    };
    for (const Q& q : {Q{"", R"("")"}, Q{"plain", R"("plain")"}, Q{R"(C:\My Files\)", R"("C:\My Files\\")"},
                       Q{R"(say "hi")", R"("say \"hi\"")"}, Q{R"(a\\"b)", R"("a\\\\\"b")"},
                       Q{R"(a\b)", R"("a\b")"}})
        EXPECT_EQ(QuoteArgument(q.in), q.out) << q.in;
    // The window handle is written in decimal: 0x1234abcd is 305441741. The folder stands last and
    // without quotes, although it holds a space.
    EXPECT_EQ(InstallerArguments(4321, 0x1234abcdULL, "/opt/My Tools"),
              "/S /UPDATEPID=4321 /UPDATEHWND=305441741 /D=/opt/My Tools");
    EXPECT_EQ(UpdateTargetFolder("/opt/tools/"), "/opt/tools");
    EXPECT_EQ(UpdateTargetFolder("/opt/tools//"), "/opt/tools");
    // The root is the exception to dropping trailing slashes, as nothing would be left of the
    // path.
    EXPECT_EQ(UpdateTargetFolder("/"), "/");
}

TEST(UpdateLauncher, ScriptIsNeverWrittenOverAndChannelTakesOnlyTheRequest)
{
    testsupport::TempDir dir;
    const std::string package = dir.File("tvu0002.tmp.zip");
    WriteFile(package + ".sh", "someone else's");
    LaunchRequest request;
    request.package = package;
    request.targetFolder = dir.Path();
    request.executableName = "kestrivon";
    request.transaction = dir.File("Updates/portable-00000000000000000000000000000000");
    LaunchedUpdate launched;
    std::string error;
    EXPECT_FALSE(LaunchPortableUpdate(request, launched, error));
    EXPECT_EQ(ReadFile(package + ".sh"), "someone else's");
    EXPECT_EQ(PortableUpdateScript().rfind("#!/bin/sh\n", 0), 0u);
    // A carriage return would become part of the interpreter's name in the first line and of the
    // commands after it, and the script would not run.
    EXPECT_EQ(PortableUpdateScript().find('\r'), std::string::npos);

    // Text after the request's newline, a different word, and a long run without any newline. Each
    // must close the channel for good, not just be skipped.
    for (const std::string& junk : std::vector<std::string>{"prepare-for-update\nmore", "quit\n", std::string(100, 'x')}) {
        int pair[2];
        // The channel gets one end and the test plays the script on the other, closing only its
        // own. Both ends are non-blocking, so polling an incomplete request, or reading an answer
        // that never came, returns at once instead of hanging the test.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        UpdateChannel channel(pair[0]);
        ASSERT_EQ(::write(pair[1], junk.data(), junk.size()), ssize_t(junk.size()));
        EXPECT_FALSE(channel.PollRequest()) << junk;
        EXPECT_FALSE(channel.IsOpen()) << junk;
        ::close(pair[1]);
    }
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    UpdateChannel channel(pair[0]);
    // A stream may deliver the request in pieces. After these 8 bytes the channel must neither
    // report a request nor close, but keep them until the other 11 arrive.
    ASSERT_EQ(::write(pair[1], "prepare-", 8), 8);
    EXPECT_FALSE(channel.PollRequest());
    ASSERT_EQ(::write(pair[1], "for-update\n", 11), 11);
    EXPECT_TRUE(channel.PollRequest());
    channel.Answer(true);
    // One byte more than is read, and zeroed, so the two-byte answer is a terminated string for
    // the comparison.
    char answer[3] = {};
    EXPECT_EQ(::read(pair[1], answer, 2), 2);
    EXPECT_STREQ(answer, "1\n");
    ::close(pair[1]);
}

TEST(UpdateLauncher, CleanupOfThePendingPackage)
{
    testsupport::TempDir dir;
    const std::string updates = dir.Path() + "/Updates/";
    const auto settings = testsupport::SettingsFromText("");
    wxConfigBase& config = *settings;
    const wxString folder = wxString::FromUTF8(updates);
    struct Case
    {
        std::string path;
        bool deleted;
    };
    // A path is accepted only if the file lies directly in the Updates folder, its name starts
    // with tvu and it ends in .tmp.zip or .tmp.exe. Each refused case breaks one of these
    // conditions and keeps the others.
    const std::vector<Case> cases = {
        {updates + "other.tmp.zip", false},
        {updates + "tvu1234.zip", false},
        {dir.Path() + "/tvu1234.tmp.zip", false},
        {updates + "sub/tvu1234.tmp.zip", false},
        {updates + "tvu1234.tmp.zip", true},
        {updates + "tvu1234.tmp.exe", true},
    };
    for (const Case& c : cases) {
        WriteFile(c.path, "package");
        WriteFile(c.path + ".sh", "script");
        WriteFile(c.path + ".log", "log");
        config.Write("/updates/PendingPackage", wxString::FromUTF8(c.path));
        EXPECT_EQ(CleanupPendingPackage(config, folder), std::nullopt);
        EXPECT_EQ(fs::exists(c.path), !c.deleted) << c.path;
        EXPECT_EQ(fs::exists(c.path + ".sh"), !c.deleted) << c.path;
        EXPECT_TRUE(fs::exists(c.path + ".log")) << "the log always stays";
        // A refused path leaves its key in place, and the next round overwrites it.
        EXPECT_EQ(config.HasEntry("/updates/PendingPackage"), !c.deleted) << c.path;
    }
    // Already gone (the script deleted it): the key goes; a failed last run
    // is handed back to be shown.
    const std::string gone = updates + "tvu9999.tmp.zip";
    WriteFile(gone + ".log", "2026-01-01T00:00:00.0000000+00:00 [Updater] portable: helper started; sourcePID=1\n"
                             "2026-01-01T00:00:01.0000000+00:00 [Updater] portable: FAILED: Cannot replace: x\n");
    config.Write("/updates/PendingPackage", wxString::FromUTF8(gone));
    EXPECT_EQ(CleanupPendingPackage(config, folder), wxString("Cannot replace: x"));
    EXPECT_FALSE(config.HasEntry("/updates/PendingPackage"));
    // The log with the failure is still there, but without the key it is not read again, so the
    // user is told about a failed update once.
    EXPECT_EQ(CleanupPendingPackage(config, folder), std::nullopt) << "nothing pending any more";
}

} // namespace
