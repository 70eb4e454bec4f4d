// The clip editor in the running program: a rich text copied on the desktop,
// opened with F2 on its row and saved unchanged, keeps its RTF bytes.

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"

#include <sqlite3.h>
#include "gui/AppTestEnv.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;

int StoredRows(const std::string& path)
{
    if (!fs::exists(path))
        return 0;
    try {
        HistoryDatabaseConnection db;
        db.Open(path, wxString(), SQLITE_OPEN_READONLY);
        db.SetBusyTimeout(1000);
        return db.TableExists("log") ? db.ExecuteScalar("SELECT count(*) FROM log") : 0;
    } catch (const wxSQLite3::Exception&) {
        return 0;
    }
}

bool Succeeded(const testsupport::ProcessResult& r)
{
    return r.finished && r.exitCode == 0;
}

TEST(ClipEditorApp, SavingARichTextClipUnchangedKeepsItsRtf)
{
    testsupport::AppTestEnv env;
    const std::string db = env.DataFolder() + "/history/clips.db";
    // Ctrl+Shift+K shows the main window; no tray host here.
    std::ofstream(env.ConfigFile()) << "[Options]\nConfigOK=1\nHotKeysList=1,6,75;\nShowIconInSystray=0\n"
                                       "[Options/Localization]\nLanguageStr=en\n[Stat]\nWizard=1\n"
                                       "[Tab/1]\ntype=1\nDBPath=" << db << "\n";
    testsupport::Child app(env.Command());
    ASSERT_TRUE(app.WaitForStderr("started", 15s)) << app.StderrSoFar();

    const std::string rtf = "{\\rtf1\\ansi\\deff0 {\\b Bold} words in RTF\\par}";
    testsupport::TempDir dir;
    std::ofstream(dir.File("clip.rtf")) << rtf;
    testsupport::Child owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "text/rtf", dir.File("clip.rtf")});
    ASSERT_TRUE(WaitFor([&] { return StoredRows(db) == 1; }, 10s)) << app.StderrSoFar();

    ASSERT_TRUE(Succeeded(testsupport::Run({"xdotool", "key", "ctrl+shift+k"})));
    ASSERT_FALSE(testsupport::WaitForWindow(app.Pid(), "Kestrivon").empty()) << app.StderrSoFar();
    ASSERT_TRUE(testsupport::WaitForKeyboardFocus("Kestrivon"));
    // The newest row is the selected one; the editor is the titled window
    // that F2 adds (the preview beside the list is a window too, untitled).
    const std::set<std::string> before = testsupport::VisibleWindowSet(app.Pid());
    ASSERT_TRUE(Succeeded(testsupport::Run({"xdotool", "key", "F2"})));
    const std::string editor = testsupport::WaitForNewWindow(app.Pid(), before, "Kestrivon: ");
    ASSERT_FALSE(editor.empty()) << app.StderrSoFar();
    // The title box has the focus; Enter there is the default button, Save.
    ASSERT_TRUE(testsupport::PressKeysIn(editor, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return !testsupport::VisibleWindowSet(app.Pid()).count(editor); }, 10s)) << "the editor did not save and close\n" << app.StderrSoFar();

    app.Signal(SIGTERM);
    const auto ended = app.Wait(10s);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->exitCode, 0) << ended->err;

    LiveOptions live;
    SetLiveOptions(&live);
    MyDataProvider provider;
    ASSERT_TRUE(provider.Open(wxString::FromUTF8(db), wxString()));
    const int id = provider.GetDatabase()->ExecuteScalar("SELECT max(id) FROM log");
    const MCContentDataPtr clip = provider.GetMCContentDataFromDB(id, true);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->type, ClipTypeRtf) << "the clip became plain text";
    const MCFormatDataPtr stored = clip->GetFormat(GetFormatIdFromName(kFormatRtf));
    ASSERT_TRUE(stored) << "no rich text format was stored";
    const std::string bytes(reinterpret_cast<const char*>(stored->GetBytes()), stored->GetSize());
    // What the editor writes back may be spelt differently, but it is RTF
    // with the same words and the bold run.
    EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("Bold"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("words in RTF"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\\b"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.back(), '}') << bytes;
    provider.Close();
    SetLiveOptions(nullptr);
}

} // namespace
