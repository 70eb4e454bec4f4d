// The layers of src/ as the #include lines draw them: every arrow points
// down. A new include that points up fails here with the file and line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct IncludeLine
{
    std::string file; // relative to src/, e.g. "history/CHFrame.cpp"
    int line = 0;
    std::string target; // e.g. "shell/MainFrame.h" or "<gtk/gtk.h>"
};

struct Rule
{
    const char* why;
    // Which files the rule covers (relative path, whole match).
    const char* files;
    // Which include targets they must not name.
    const char* forbidden;
};

// wxCore and the toolkit: windows, drawing, pictures, menus, clipboard.
#define WX_GUI                                                                                                   \
    "<wx/(wx|window|frame|dialog|panel|control|toplevel|dc[a-z]*|graphics|bitmap|bmpbndl|image|icon|font|colour|" \
    "brush|pen|menu|menuitem|toolbar|sizer|settings|display|clipbrd|dataobj|dnd|textctrl|button|treectrl|"         \
    "popupwin|taskbar|notebook|aui/.*|richtext/.*|html/.*|stc/.*|gtk/.*)\\.h>"
#define NATIVE "<(X11|gtk|gdk|gdk-pixbuf|glib|gio|libnotify|cairo|pango|atk)/.*>|<(glib|gtk|gdk)[a-z-]*\\.h>"
#define GUI_FOLDERS "(kit|shell|history|snippets|tools|options|updates|help)"
#define TAB_FOLDERS "(history|snippets|tools|options|updates|help)"

const Rule kRules[] = {
    {"the store and the core know no window", "(core|db)/.*", "\"" GUI_FOLDERS "/.*\"|" WX_GUI},
    {"X11 and GTK live in the platform layer alone", "(core|db|" GUI_FOLDERS ")/.*", NATIVE},
    {"the platform layer is the bottom", "platform/.*", "\"(core|db|" GUI_FOLDERS ")/.*\""},
    {"the platform's headers are toolkit-free for wx", "platform/.*\\.h", WX_GUI},
    {"the kit knows no shell and no tab", "kit/.*", "\"(shell|" TAB_FOLDERS ")/.*\""},
    {"tabs talk to their host, not to the main frame", TAB_FOLDERS "/.*", "\"shell/(MainFrame.*|App)\\.h\""},
};

std::vector<IncludeLine> Violations(const std::vector<IncludeLine>& includes, const Rule& rule)
{
    const std::regex files(rule.files);
    const std::regex forbidden(rule.forbidden);
    std::vector<IncludeLine> found;
    for (const IncludeLine& inc : includes)
        if (std::regex_match(inc.file, files) && std::regex_match(inc.target, forbidden))
            found.push_back(inc);
    return found;
}

std::vector<IncludeLine> ReadIncludes(const fs::path& root)
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"][^>"]+[>"]))");
    std::vector<IncludeLine> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp"))
            continue;
        std::ifstream in(path);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::smatch m;
            if (std::regex_search(text, m, directive))
                all.push_back({fs::relative(path, root).generic_string(), n, m[1].str()});
        }
    }
    return all;
}

std::string Describe(const std::vector<IncludeLine>& lines)
{
    std::string out;
    for (const IncludeLine& l : lines)
        out += "  " + l.file + ":" + std::to_string(l.line) + " includes " + l.target + "\n";
    return out;
}

TEST(IncludeRules, RulesTellUpFromDown)
{
    struct Case
    {
        const char* file;
        const char* target;
        bool up;
    };
    const Case cases[] = {
        {"history/CHFrame.cpp", "\"shell/MainFrame.h\"", true},
        {"snippets/SNFrame.cpp", "\"shell/MainFrameShellLinks.h\"", true},
        {"history/CHFrame.cpp", "\"shell/TabHost.h\"", false},
        {"shell/MainFrame.cpp", "\"history/CHFrame.h\"", false},
        {"core/MyDataProvider.cpp", "\"kit/MyTreeBase.h\"", true},
        {"db/SQLite.cpp", "<wx/bitmap.h>", true},
        {"core/ClipData.h", "<wx/string.h>", false},
        {"core/shell/Paths.cpp", "<X11/Xlib.h>", true},
        {"kit/FluentToolTip.cpp", "<gtk/gtk.h>", true},
        {"kit/FluentToolTip.cpp", "<wx/window.h>", false},
        {"platform/Clipboard.cpp", "<gtk/gtk.h>", false},
        {"platform/Clipboard.h", "<wx/image.h>", true},
        {"platform/Clipboard.cpp", "\"core/ClipData.h\"", true},
        {"kit/MyTreeBase.cpp", "\"shell/MyTabFrameBase.h\"", true},
        {"kit/MyTreeBase.cpp", "\"kit/FluentIcons.h\"", false},
        {"help/AboutDlg.cpp", "\"shell/MainFrame.h\"", true},
        {"help/AboutDlg.cpp", "\"shell/MyTabFrameBase.h\"", false},
        {"shell/MainFrameHelp.cpp", "\"help/AboutDlg.h\"", false},
        {"kit/SettingsUi.cpp", "\"help/HelpUi.h\"", true},
        {"core/help/ShareRules.cpp", "\"help/HelpUi.h\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.target);
        bool up = false;
        for (const Rule& rule : kRules)
            up = up || !Violations({{c.file, 1, c.target}}, rule).empty();
        EXPECT_EQ(up, c.up);
    }
}

TEST(IncludeRules, EveryArrowInTheSourcesPointsDown)
{
    const fs::path root = fs::path(KESTRIVON_TEST_DATA) / ".." / ".." / "src";
    ASSERT_TRUE(fs::is_directory(root / "core")) << root;
    const std::vector<IncludeLine> includes = ReadIncludes(root);
    // The walk really reached the layers it judges.
    for (const char* folder : {"core/", "db/", "platform/", "kit/", "shell/", "history/"}) {
        bool seen = false;
        for (const IncludeLine& inc : includes)
            seen = seen || inc.file.rfind(folder, 0) == 0;
        EXPECT_TRUE(seen) << folder;
    }
    for (const Rule& rule : kRules)
        EXPECT_EQ(Describe(Violations(includes, rule)), "") << rule.why;
}

} // namespace
