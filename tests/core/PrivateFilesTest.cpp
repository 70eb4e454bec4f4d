/*
 * Checks the helpers that keep files and folders open to their owner alone, and the ones that
 * write or rename a file in one step. Each test works in a temporary folder of its own, sets up
 * contents and modes with plain system calls, calls the helpers, then reads the outcome back from
 * disk, modes through ModeOf. Where the umask must not influence the result, UmaskGuard sets it
 * for a scope. The guard is declared after the temporary folder, so the old mask is back before
 * that folder goes away.
 */
#include "core/files/PrivateFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// lstat looks at a link itself, not at its target. The mask drops the file type bits, and the -1
// for a missing path can equal no real mode.
int ModeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void WriteFile(const std::string& path, const std::string& data)
{
    // The temporary stream is closed at the end of this statement, so the data has left its buffer
    // before the caller looks at the file.
    std::ofstream(path, std::ios::binary) << data;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

wxString W(const std::string& s)
{
    return wxString::FromUTF8(s);
}

// Counts direct entries, hidden names included, so a temporary file left behind shows up as one
// too many.
size_t EntriesIn(const std::string& folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class UmaskGuard
{
public:
    // umask sets the new mask and returns the old one. The mask belongs to the whole process, so
    // later tests would inherit it if it were not put back.
    explicit UmaskGuard(mode_t mask) : m_previous(umask(mask)) {}
    ~UmaskGuard() { umask(m_previous); }

private:
    mode_t m_previous;
};

TEST(PrivateFiles, NewFilesAndFoldersArePrivateWhateverTheUmask)
{
    // A mask of 0 removes nothing, so a loose mode would show. 0277 would turn a plain 0700 into
    // 0500 and 0600 into 0400, so the right mode cannot come from the creating call alone.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077), mode_t(0277)}) {
        SCOPED_TRACE(testing::Message() << std::oct << mask);
        testsupport::TempDir dir;
        const UmaskGuard guard(mask);
        const std::string folder = dir.File("a/b/c");
        ASSERT_TRUE(CreatePrivateFolder(wxString::FromUTF8(folder + "/")));
        for (const std::string& made : {dir.File("a"), dir.File("a/b"), folder})
            EXPECT_EQ(ModeOf(made), 0700) << made;
        const std::string file = folder + "/history.db";
        ASSERT_TRUE(CreatePrivateFile(wxString::FromUTF8(file)));
        EXPECT_EQ(ModeOf(file), 0600);
    }
}

TEST(PrivateFiles, WhatExistsIsLeftAlone)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("kept.db");
    std::ofstream(file) << "data";
    // chmod is not filtered by the umask, so the starting mode is exactly 0640.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_TRUE(CreatePrivateFile(wxString::FromUTF8(file)));
    EXPECT_EQ(ModeOf(file), 0640);
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");

    const std::string folder = dir.File("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(CreatePrivateFolder(wxString::FromUTF8(folder + "/inner")));
    // Only the missing last level is made private; the parent that was there keeps its mode.
    EXPECT_EQ(ModeOf(folder), 0755);
    EXPECT_EQ(ModeOf(folder + "/inner"), 0700);

    // A file where a folder should be, and a folder where the file should be.
    EXPECT_FALSE(CreatePrivateFolder(wxString::FromUTF8(file + "/sub")));
    EXPECT_FALSE(CreatePrivateFolder(wxString::FromUTF8(file)));
    EXPECT_FALSE(CreatePrivateFile(wxString()));
    EXPECT_TRUE(CreatePrivateFile(wxString::FromUTF8(folder))); // something is there: left alone
    EXPECT_EQ(ModeOf(folder), 0755);
}

TEST(PrivateFiles, EnsuredFolderIsCreatedNarrowedOrRefused)
{
    testsupport::TempDir dir;
    const std::string nested = dir.File("a/b/c");
    {
        const UmaskGuard guard(0);
        ASSERT_TRUE(EnsurePrivateFolder(W(nested + "/")));
    }
    for (const std::string& p : {dir.File("a"), dir.File("a/b"), nested})
        EXPECT_EQ(ModeOf(p), 0700) << p;

    // Unlike CreatePrivateFolder, an existing folder is narrowed.
    ASSERT_EQ(chmod(nested.c_str(), 0755), 0);
    ASSERT_TRUE(EnsurePrivateFolder(W(nested)));
    EXPECT_EQ(ModeOf(nested), 0700);

    // A link, or a file, where the folder should be is refused.
    fs::create_directory_symlink(nested, dir.File("link"));
    wxString error;
    // The link leads to a folder that is already 0700, so the refusal is about the link itself.
    EXPECT_FALSE(EnsurePrivateFolder(W(dir.File("link")), &error));
    EXPECT_FALSE(error.empty());
    WriteFile(dir.File("file"), "x");
    EXPECT_FALSE(EnsurePrivateFolder(W(dir.File("file"))));
    // Cleared so that a text found below must come from this call.
    error.clear();
    EXPECT_FALSE(EnsurePrivateFolder(W(dir.File("file/sub")), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(EnsurePrivateFolder(wxString()));
}

TEST(PrivateFiles, ExistingFileIsNarrowedButLinksAreNot)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("settings.ini");
    WriteFile(file, "x");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(MakeFilePrivate(W(file)));
    EXPECT_EQ(ModeOf(file), 0600);

    const std::string target = dir.File("target");
    WriteFile(target, "x");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    fs::create_symlink(target, dir.File("link"));
    EXPECT_FALSE(MakeFilePrivate(W(dir.File("link"))));
    // Following the link would have narrowed the target to 0600.
    EXPECT_EQ(ModeOf(target), 0644);
    EXPECT_FALSE(MakeFilePrivate(W(dir.File("missing"))));
}

TEST(PrivateFiles, TempFilesArePrivateAndNamedAsAsked)
{
    testsupport::TempDir dir;
    const UmaskGuard guard(0);
    const std::string head = dir.File("snippets.sdb.");
    int error = 0;
    const wxString first = CreatePrivateTempFile(W(head), ".tmp", error);
    const wxString second = CreatePrivateTempFile(W(head), ".tmp", error);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const wxString& made : {first, second}) {
        const std::string name = made.utf8_string();
        // The name is the given head, six characters that make it unique, and the four of ".tmp".
        ASSERT_EQ(name.size(), head.size() + 6 + 4) << name;
        EXPECT_EQ(name.substr(0, head.size()), head);
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        EXPECT_EQ(ModeOf(name), 0600) << name;
        EXPECT_EQ(fs::file_size(name), 0u);
    }

    error = 0;
    EXPECT_TRUE(CreatePrivateTempFile(W(dir.File("missing/x.")), wxString(), error).empty());
    EXPECT_EQ(error, ENOENT);
}

TEST(PrivateFiles, AtomicWriteReplacesWholeAndLeavesNothingBehind)
{
    testsupport::TempDir dir;
    const UmaskGuard guard(0);
    const std::string target = dir.File("settings.ini");
    // Longer than the new data on purpose: writing over it in place without cutting it would leave
    // "new and longer".
    WriteFile(target, "old and longer");
    const std::string data = "new";
    int error = 0;
    ASSERT_TRUE(WriteFileAtomically(W(target), data.data(), data.size(), &error));
    EXPECT_EQ(Slurp(target), "new");
    // Under umask 0 the old file was made with 0666, so this mode comes from the replacement.
    EXPECT_EQ(ModeOf(target), 0600);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    EXPECT_FALSE(WriteFileAtomically(W(dir.File("missing/settings.ini")), data.data(), data.size(), &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(PrivateFiles, RenamesReplaceOrKeepAnExistingFile)
{
    testsupport::TempDir dir;
    WriteFile(dir.File("a"), "new");
    WriteFile(dir.File("b"), "old");
    int error = 0;
    EXPECT_FALSE(RenameNoReplace(W(dir.File("a")), W(dir.File("b")), error));
    // A refused rename leaves both files as they were, which is why "a" can still be moved to "c"
    // next.
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(Slurp(dir.File("b")), "old");
    EXPECT_TRUE(RenameNoReplace(W(dir.File("a")), W(dir.File("c")), error));
    EXPECT_EQ(Slurp(dir.File("c")), "new");
    EXPECT_FALSE(fs::exists(dir.File("a")));

    EXPECT_TRUE(RenameReplacing(W(dir.File("c")), W(dir.File("b")), error));
    EXPECT_EQ(Slurp(dir.File("b")), "new");
    EXPECT_FALSE(fs::exists(dir.File("c")));
    error = 0;
    EXPECT_FALSE(RenameReplacing(W(dir.File("c")), W(dir.File("b")), error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(Slurp(dir.File("b")), "new");
}

} // namespace
