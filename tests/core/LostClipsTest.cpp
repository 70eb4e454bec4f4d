// Clips lost as the program ended wait for the next opening of their
// history: in the settings, or in a note of the user's state folder when
// the settings cannot be written. Read once from either, added up.

#include "core/history/LostClips.h"
#include "support/TempDir.h"
#include "support/WxBaseEnvironment.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/numformatter.h>
#include <wx/sstream.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Settings whose file can be written or not (its folder read-only).
class Settings : public wxFileConfig
{
public:
    explicit Settings(bool writable) : wxFileConfig(Empty()), m_writable(writable) {}
    bool Flush(bool = false) override { return m_writable; }

private:
    static wxStringInputStream& Empty()
    {
        static wxStringInputStream empty(wxString{});
        return empty;
    }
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

std::string TextOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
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
    std::string text = TextOf(notes[0]);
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

namespace {

// The note's text for `history` with the count of `key` set to `value`, as
// a hand or another program could leave it.
void ForgeNote(const std::string& folder, const std::string& key, const std::string& value)
{
    const std::vector<fs::path> notes = Notes(folder);
    ASSERT_EQ(notes.size(), 1u);
    std::string text = TextOf(notes[0]);
    const size_t at = text.find(key + "=");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, key + "=" + value);
    std::ofstream(notes[0], std::ios::trunc) << text;
}

// Counts read from the settings and from a note are bounded, and so are
// their sums: a forged count is not told as it is, and two of them do not
// overflow into telling nothing.
TEST(LostClips, CountsAreBoundedWhereTheyAreReadAndAdded)
{
    const long most = LostClips::kMost;
    const struct
    {
        const char* name;
        const char* inSettings; // nullptr: none
        const char* inNote;     // nullptr: none
        long told;
        const char* said; // the start of the notice; "" for none
    } cases[] = {
        {"counts add up as they are", "3", "4", 7, "7 copied clips could not be saved"},
        {"a forged count in the settings", "9223372036854775807", nullptr, most,
         "1,000,000 or more copied clips could not be saved"},
        {"a forged count in the note", nullptr, "9223372036854775807", most,
         "1,000,000 or more copied clips could not be saved"},
        {"forged counts in both", "9223372036854775807", "9223372036854775807", most,
         "1,000,000 or more copied clips could not be saved"},
        {"two counts that pass the bound together", "999999", "2", most, "1,000,000 or more"},
        {"a negative count", "-5", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const wxString state = wxString::FromUTF8(dir.File("state/Kestrivon/"));
        const wxString history = wxString::FromUTF8(dir.File("history.db"));
        Settings settings(false);
        if (c.inNote) {
            LostClips one;
            one.busy = 1;
            ASSERT_EQ(KeepLostClips(settings, "/Tab/1", history, one, state), LostClipsKept::InStateFolder);
            ForgeNote(state.utf8_string(), "ClipsLostHistoryBusy", c.inNote);
        }
        if (c.inSettings)
            settings.Write("/Tab/1/ClipsLostHistoryBusy", wxString::FromUTF8(c.inSettings));
        const LostClips told = TakeLostClips(settings, "/Tab/1", history, state);
        EXPECT_EQ(told.busy, c.told);
        // The bound as the language groups its digits.
        wxString said = wxString::FromUTF8(c.said);
        said.Replace("1,000,000", wxNumberFormatter::ToString(most, wxNumberFormatter::Style_WithThousandsSep));
        EXPECT_TRUE(LostAtLastEndNotice(told).StartsWith(said))
            << LostAtLastEndNotice(told).utf8_string();
        EXPECT_EQ(LostAtLastEndNotice(told).empty(), c.told == 0);
    }

    // A loss added to a forged count in the settings stops at the bound.
    testsupport::TempDir dir;
    Settings settings(true);
    settings.Write("/Tab/1/ClipsLostHistoryReadOnly", "9223372036854775807");
    LostClips more;
    more.readOnly = 2;
    const wxString history = wxString::FromUTF8(dir.File("history.db"));
    const wxString state = wxString::FromUTF8(dir.File("state/"));
    ASSERT_EQ(KeepLostClips(settings, "/Tab/1", history, more, state), LostClipsKept::InSettings);
    EXPECT_EQ(settings.ReadLong("/Tab/1/ClipsLostHistoryReadOnly", 0), most);
}

// The state folder gets the data folder's check: a folder others may read is
// narrowed, and a link in its place (to a folder of another mode) is not
// written through nor read from.
TEST(LostClips, TheNotesFolderIsPrivateAndNoLink)
{
    testsupport::TempDir dir;
    const wxString history = wxString::FromUTF8(dir.File("history.db"));
    Settings settings(false);
    LostClips lost;
    lost.busy = 2;

    const std::string wide = dir.File("wide");
    fs::create_directory(wide);
    ASSERT_EQ(chmod(wide.c_str(), 0755), 0);
    EXPECT_EQ(KeepLostClips(settings, "/Tab/1", history, lost, wxString::FromUTF8(wide + "/")),
              LostClipsKept::InStateFolder);
    struct stat st{};
    ASSERT_EQ(stat(wide.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The link's folder is the same 0755 one, holding a note of this
    // history that a link in the state folder's place would reach.
    ASSERT_EQ(chmod(wide.c_str(), 0755), 0);
    const std::string link = dir.File("link");
    fs::create_directory_symlink(wide, link);
    EXPECT_EQ(KeepLostClips(settings, "/Tab/1", history, lost, wxString::FromUTF8(link + "/")),
              LostClipsKept::Nowhere);
    EXPECT_FALSE(TakeLostClips(settings, "/Tab/1", history, wxString::FromUTF8(link + "/")).Any());
    EXPECT_EQ(Notes(wide).size(), 1u) << "the note was read through the link";
    ASSERT_EQ(stat(wide.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << "the folder behind the link was changed";
}

} // namespace
