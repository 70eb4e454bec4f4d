// Clips lost as the program ended wait for the next opening of their
// history: in the settings, or in a note of the user's state folder when
// the settings cannot be written. Read once from either, added up.

#include "core/history/LostClips.h"
#include "core/program/ConfigStore.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Settings whose file can be written or not (its folder read-only).
class Settings : public ConfigStore
{
public:
    explicit Settings(bool writable) : m_writable(writable) {}
    bool Flush(bool = false) override { return m_writable; }

private:
    bool m_writable;
};

std::vector<fs::path> Notes(const std::string& folder)
{
    std::vector<fs::path> notes;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            notes.push_back(entry.path());
    return notes;
}

TEST(LostClips, KeptInTheSettingsOrElseInANoteAndToldOnce)
{
    testsupport::TempDir dir;
    const wxString state = wxString::FromUTF8(dir.File("state/Kestrivon/"));
    const wxString history = wxString::FromUTF8(dir.File("history.db"));
    const struct
    {
        const char* name;
        bool settingsWritable;
        LostClipsKept kept;
    } cases[] = {
        {"the settings can be written", true, LostClipsKept::InSettings},
        {"the settings cannot be written", false, LostClipsKept::InStateFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings(c.settingsWritable);
        LostClips readOnly;
        readOnly.readOnly = 2;
        LostClips more;
        more.readOnly = 1;
        more.busy = 4;
        EXPECT_EQ(KeepLostClips(settings, "/Tab/1", history, readOnly, state), c.kept);
        EXPECT_EQ(KeepLostClips(settings, "/Tab/1", history, more, state), c.kept);
        const std::vector<fs::path> notes = Notes(state.utf8_string());
        if (c.kept == LostClipsKept::InStateFolder) {
            ASSERT_EQ(notes.size(), 1u);
            struct stat st{};
            ASSERT_EQ(stat(notes[0].c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            ASSERT_EQ(stat(state.fn_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else {
            EXPECT_TRUE(notes.empty());
            // Under the keys the last release reads too.
            EXPECT_EQ(settings.ReadLong("/Tab/1/ClipsLostHistoryReadOnly", 0), 3);
            EXPECT_EQ(settings.ReadLong("/Tab/1/ClipsLostHistoryBusy", 0), 4);
        }
        // Another history has lost nothing.
        EXPECT_FALSE(TakeLostClips(settings, "/Tab/2", wxString::FromUTF8(dir.File("other.db")), state).Any());
        const LostClips told = TakeLostClips(settings, "/Tab/1", history, state);
        EXPECT_EQ(told.readOnly, 3);
        EXPECT_EQ(told.busy, 4);
        EXPECT_EQ(told.awaitingPassword, 0);
        EXPECT_FALSE(TakeLostClips(settings, "/Tab/1", history, state).Any()) << "told twice";
        EXPECT_TRUE(Notes(state.utf8_string()).empty());
    }
}

// A note is its history's only: one that names another file (two paths of
// one name) is left alone, and a state folder that cannot be made keeps
// nothing.
TEST(LostClips, ANoteIsReadForItsOwnHistoryOnly)
{
    testsupport::TempDir dir;
    const wxString state = wxString::FromUTF8(dir.File("state/"));
    const wxString history = wxString::FromUTF8(dir.File("history.db"));
    Settings settings(false);
    LostClips lost;
    lost.awaitingPassword = 1;
    ASSERT_EQ(KeepLostClips(settings, "/Tab/1", history, lost, state), LostClipsKept::InStateFolder);
    const std::vector<fs::path> notes = Notes(state.utf8_string());
    ASSERT_EQ(notes.size(), 1u);
    std::string text;
    {
        std::ifstream in(notes[0]);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    const std::string path = history.utf8_string();
    text.replace(text.find(path), path.size(), dir.File("elsewhere.db"));
    std::ofstream(notes[0], std::ios::trunc) << text;
    EXPECT_FALSE(TakeLostClips(settings, "/Tab/1", history, state).Any());
    EXPECT_TRUE(fs::exists(notes[0]));

    std::ofstream(dir.File("a-file")) << "in the way";
    EXPECT_EQ(KeepLostClips(settings, "/Tab/1", history, lost, wxString::FromUTF8(dir.File("a-file/state/"))),
              LostClipsKept::Nowhere);
}

} // namespace
