/*
 * Checks that new folders get mode 0700 and new files 0600 under four different umasks, and that
 * whatever exists keeps its mode and content. The modes are read back from disk. The umask belongs
 * to the whole process, so a guard sets it for one round; it is declared after the temporary
 * folder and so ends first, and the folder is made and removed under the usual mask.
 */
#include "core/files/FileModes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

int ModeOf(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself and does not follow a link. A missing path gives -1, which
    // equals no mode.
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class UmaskGuard
{
public:
    explicit UmaskGuard(mode_t mask) : m_previous(umask(mask)) {}
    ~UmaskGuard() { umask(m_previous); }

private:
    mode_t m_previous;
};

TEST(FileModes, NewFilesAndFoldersArePrivateWhateverTheUmask)
{
    // The mask 0277 also takes the owner's write bit: 0700 would become 0500, and the next folder
    // could not be made inside.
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

TEST(FileModes, WhatExistsIsLeftAlone)
{
    testsupport::TempDir dir;
    const std::string file = dir.File("kept.db");
    std::ofstream(file) << "data";
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_TRUE(CreatePrivateFile(wxString::FromUTF8(file)));
    EXPECT_EQ(ModeOf(file), 0640);
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "data");

    const std::string folder = dir.File("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // mkdir applies the umask to its mode, so chmod sets exactly 0755.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(CreatePrivateFolder(wxString::FromUTF8(folder + "/inner")));
    EXPECT_EQ(ModeOf(folder), 0755);
    EXPECT_EQ(ModeOf(folder + "/inner"), 0700);

    // A file where a folder should be, and a folder where the file should be.
    EXPECT_FALSE(CreatePrivateFolder(wxString::FromUTF8(file + "/sub")));
    EXPECT_FALSE(CreatePrivateFolder(wxString::FromUTF8(file)));
    EXPECT_FALSE(CreatePrivateFile(wxString()));
    EXPECT_TRUE(CreatePrivateFile(wxString::FromUTF8(folder))); // something is there: left alone
    EXPECT_EQ(ModeOf(folder), 0755);
}

} // namespace
