// The layers of src/ as the #include lines draw them: every arrow points
// down. A new include that points up fails here with the file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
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
#define GUI_FOLDERS "(kit|shell|tabs|history|snippets|tools|options|updates|help)"
#define TAB_FOLDERS "(history|snippets|tools|options|updates|help)"
#define DIALOG_FOLDERS "(tools|options|updates|help)"

const Rule kRules[] = {
    {"the store and the core know no window", "(core|db)/.*", "\"" GUI_FOLDERS "/.*\"|" WX_GUI},
    {"X11 and GTK live in the platform layer alone", "(core|db|" GUI_FOLDERS ")/.*", NATIVE},
    {"the platform layer is the bottom", "platform/.*", "\"(core|db|" GUI_FOLDERS ")/.*\""},
    {"the platform's headers are toolkit-free for wx", "platform/.*\\.h", WX_GUI},
    {"the kit knows no shell and no tab", "kit/.*", "\"(shell|tabs|" TAB_FOLDERS ")/.*\""},
    {"tabs talk to their host, not to the main frame", TAB_FOLDERS "/.*", "\"shell/(MainFrame.*|App)\\.h\""},
    {"tabs and dialogs reach the shell only through the tab interface", TAB_FOLDERS "/.*", "\"shell/.*\""},
    {"the tab interface knows no tab kind, dialog or shell", "tabs/.*", "\"(shell|" TAB_FOLDERS ")/.*\""},
    {"dialogs know no tab kind", DIALOG_FOLDERS "/.*", "\"(history|snippets)/.*\""},
    {"the history tab does not include the snippet tab", "history/.*", "\"snippets/.*\""},
    {"the snippet tab does not include the history tab", "snippets/.*", "\"history/.*\""},
    {"the main frame meets tab kinds only in the tab factory", "shell/(?!TabFactory\\.cpp$).*",
     "\"(history/CHFrame|snippets/SNFrame)\\.h\""},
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

// Every line of the headers and sources under root, with the file's path
// relative to it and the line's number.
void ForEachSourceLine(const fs::path& root,
                       const std::function<void(const std::string& file, int line, const std::string& text)>& each)
{
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp"))
            continue;
        const std::string file = fs::relative(path, root).generic_string();
        std::ifstream in(path);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n)
            each(file, n, text);
    }
}

std::vector<IncludeLine> ReadIncludes(const fs::path& root)
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"][^>"]+[>"]))");
    std::vector<IncludeLine> all;
    ForEachSourceLine(root, [&](const std::string& file, int n, const std::string& text) {
        std::smatch m;
        if (std::regex_search(text, m, directive))
            all.push_back({file, n, m[1].str()});
    });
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
        {"history/CHFrame.cpp", "\"tabs/TabHost.h\"", false},
        {"history/CHFrame.cpp", "\"shell/TabHost.h\"", true},
        {"shell/TabFactory.cpp", "\"history/CHFrame.h\"", false},
        {"core/MyDataProvider.cpp", "\"kit/MyTreeBase.h\"", true},
        {"db/SQLite.cpp", "<wx/bitmap.h>", true},
        {"core/ClipData.h", "<wx/string.h>", false},
        {"core/shell/Paths.cpp", "<X11/Xlib.h>", true},
        {"kit/FluentToolTip.cpp", "<gtk/gtk.h>", true},
        {"kit/FluentToolTip.cpp", "<wx/window.h>", false},
        {"platform/clipboard/Gdk.cpp", "<gtk/gtk.h>", false},
        {"platform/Clipboard.h", "<wx/image.h>", true},
        {"platform/clipboard/Session.h", "<wx/image.h>", true},
        {"platform/clipboard/Session.cpp", "\"core/ClipData.h\"", true},
        {"kit/MyTreeBase.cpp", "\"tabs/MyTabFrameBase.h\"", true},
        {"kit/MyTreeBase.cpp", "\"kit/FluentIcons.h\"", false},
        {"help/AboutDlg.cpp", "\"shell/MainFrame.h\"", true},
        {"help/AboutDlg.cpp", "\"tabs/MyTabFrameBase.h\"", false},
        {"help/FirstRunWizard.cpp", "\"shell/EditWindowsHotKey.h\"", true},
        {"tabs/TabList.cpp", "\"shell/MainFrame.h\"", true},
        {"tabs/MyTabFrameBase.h", "\"history/CHFrame.h\"", true},
        {"tabs/TabHost.cpp", "\"tools/CleanupWizard.h\"", true},
        {"tabs/HistoryPasteHost.cpp", "\"platform/Input.h\"", false},
        {"tools/CleanupWizard.cpp", "\"history/CHFrame.h\"", true},
        {"tools/ExportWizard.cpp", "\"history/CHTreeCtrl.h\"", true},
        {"options/COPGeneral.cpp", "\"snippets/SNFrame.h\"", true},
        {"tools/CleanupWizard.cpp", "\"tabs/CleanupTarget.h\"", false},
        {"history/CHFrameCommands.cpp", "\"tools/EditClipDlg.h\"", false},
        {"snippets/SNFrame.cpp", "\"history/PreviewTip.h\"", true},
        {"snippets/SNFrame.cpp", "\"kit/PreviewTip.h\"", false},
        {"history/ClipMenu.cpp", "\"snippets/SNFrame.h\"", true},
        {"shell/MainFrameCommands.cpp", "\"history/CHFrame.h\"", true},
        {"shell/MainFrameDatabaseTabs.cpp", "\"snippets/SNFrame.h\"", true},
        {"shell/TabFactory.cpp", "\"snippets/SNFrame.h\"", false},
        {"shell/MainFrame.cpp", "\"history/CHFrame.h\"", true},
        {"shell/MainFrameHotkeys.cpp", "\"history/ClipMenu.h\"", false},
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
    for (const char* folder : {"core/", "db/", "platform/", "kit/", "shell/", "tabs/", "history/"}) {
        bool seen = false;
        for (const IncludeLine& inc : includes)
            seen = seen || inc.file.rfind(folder, 0) == 0;
        EXPECT_TRUE(seen) << folder;
    }
    for (const Rule& rule : kRules)
        EXPECT_EQ(Describe(Violations(includes, rule)), "") << rule.why;
}

// A window gets the live options from its host (TabHost::Live, the help
// and options hosts): a read of the program's record itself works only
// while the main frame has handed its own over, and a window in a test
// host or a second frame would quietly see the defaults. The hosts, the
// shell and the GUI-free core may read it.
struct LiveRead
{
    std::string file;
    int line = 0;
    std::string text;
};

bool ReadsLiveOptionsItself(const std::string& file, const std::string& line)
{
    static const std::regex windows(GUI_FOLDERS "/.*|tabs/.*");
    static const std::regex hosts("shell/.*|tabs/TabHost\\.cpp");
    // A call, not a mention in a comment.
    static const std::regex call(R"(^[^/]*(^|[^A-Za-z0-9_])(GetLiveOptions|g_liveOptions)\s*\(?)");
    return std::regex_match(file, windows) && !std::regex_match(file, hosts) && std::regex_search(line, call);
}

std::vector<LiveRead> LiveReads(const fs::path& root)
{
    std::vector<LiveRead> found;
    ForEachSourceLine(root, [&](const std::string& file, int n, const std::string& text) {
        if (ReadsLiveOptionsItself(file, text))
            found.push_back({file, n, text});
    });
    return found;
}

TEST(IncludeRules, LiveOptionReadsTellAWindowFromItsHost)
{
    struct Case
    {
        const char* file;
        const char* line;
        bool itself;
    };
    const Case cases[] = {
        {"history/CHFrameCapture.cpp", "    m_notice = TooLargeNotice(left, GetLiveOptions().optFilterOutBigClips);", true},
        {"history/CHFrame.cpp", "const LiveOptions& live = GetLiveOptions();", true},
        {"snippets/SNFrame.cpp", "if (::GetLiveOptions().GodMode)", true},
        {"options/COPAdvanced.cpp", "    return g_liveOptions->CatchSleep;", true},
        {"help/FirstRunWizard.cpp", "    auto limit = GetLiveOptions ().TypeInDelay;", true},
        {"kit/NoticeBar.cpp", "    GetLiveOptions().ShowStarsInList;", true},
        {"tabs/HistoryPasteHost.cpp", "return GetLiveOptions();", true},
        // Through the host, a default record, a comment, the hosts themselves.
        {"history/CHFrameCapture.cpp", "    m_notice = TooLargeNotice(left, Host().Live().optFilterOutBigClips);", false},
        {"tools/EditClipDlg.cpp", "    return int(LiveOptions().ToolbarSettings2);", false},
        {"history/CHFrame.cpp", "    // not GetLiveOptions(): the host's record", false},
        {"tabs/TabHost.cpp", "    return GetLiveOptions();", false},
        {"shell/MainFrame.cpp", "    SetLiveOptions(&m_options.Live); GetLiveOptions();", false},
        {"core/ClipboardAccess.cpp", "    const int64_t limitMiB = GetLiveOptions().optFilterOutBigClips;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        EXPECT_EQ(ReadsLiveOptionsItself(c.file, c.line), c.itself);
    }
}

TEST(IncludeRules, WindowsReadTheLiveOptionsThroughTheirHost)
{
    const fs::path root = fs::path(KESTRIVON_TEST_DATA) / ".." / ".." / "src";
    ASSERT_TRUE(fs::is_directory(root / "history")) << root;
    std::string reads;
    for (const LiveRead& r : LiveReads(root))
        reads += "  " + r.file + ":" + std::to_string(r.line) + ": " + r.text + "\n";
    EXPECT_EQ(reads, "") << "windows get the live options from their host";
    // The walk saw the core's own reads, so it would see a window's.
    bool coreSeen = false;
    for (const auto& entry : fs::recursive_directory_iterator(root / "core"))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            coreSeen = coreSeen || text.find("GetLiveOptions()") != std::string::npos;
        }
    EXPECT_TRUE(coreSeen);
}

// The folders of src/ that include one another, by their top folder
// ("core/shell/Paths.h" belongs to core).
using FolderGraph = std::map<std::string, std::set<std::string>>;

FolderGraph FolderArrows(const std::vector<IncludeLine>& includes)
{
    static const std::regex local(R"re("([a-z]+)/.*")re");
    FolderGraph graph;
    for (const IncludeLine& inc : includes) {
        std::smatch m;
        const std::string from = inc.file.substr(0, inc.file.find('/'));
        if (std::regex_match(inc.target, m, local) && m[1].str() != from)
            graph[from].insert(m[1].str());
    }
    return graph;
}

// One circle of folders ("a -> b -> a"), or "" when the arrows make none.
std::string FindCircle(const FolderGraph& graph)
{
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string circle;
    std::function<bool(const std::string&)> visit = [&](const std::string& node) {
        state[node] = 1;
        path.push_back(node);
        const auto it = graph.find(node);
        if (it != graph.end())
            for (const std::string& next : it->second) {
                if (state[next] == 1) {
                    for (auto p = std::find(path.begin(), path.end(), next); p != path.end(); ++p)
                        circle += *p + " -> ";
                    circle += next;
                    return true;
                }
                if (state[next] == 0 && visit(next))
                    return true;
            }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (const auto& [node, arrows] : graph)
        if (state[node] == 0 && visit(node))
            break;
    return circle;
}

// The arrows between core's own folders: "core/history/X.cpp" including
// "core/clips/Y.h" is one from history to clips. Each folder is a layer of
// its own, so that a change to one never reaches back into itself.
FolderGraph CoreFolderArrows(const std::vector<IncludeLine>& includes)
{
    static const std::regex file(R"(core/([a-z]+)/.*)");
    static const std::regex target(R"re("core/([a-z]+)/.*")re");
    FolderGraph graph;
    for (const IncludeLine& inc : includes) {
        std::smatch from, to;
        if (std::regex_match(inc.file, from, file) && std::regex_match(inc.target, to, target) &&
            from[1].str() != to[1].str())
            graph[from[1].str()].insert(to[1].str());
    }
    return graph;
}

TEST(IncludeRules, FindCircleSeesCirclesBetweenFolders)
{
    struct Case
    {
        FolderGraph (*arrows)(const std::vector<IncludeLine>&);
        std::vector<IncludeLine> includes;
        std::string circle;
    };
    const Case cases[] = {
        {FolderArrows,
         {{"shell/MainFrame.cpp", 1, "\"history/CHFrame.h\""}, {"history/CHFrame.h", 1, "\"tabs/TabHost.h\""}},
         ""},
        {FolderArrows,
         {{"shell/MainFrame.cpp", 1, "\"history/CHFrame.h\""}, {"history/CHFrame.h", 1, "\"shell/TabHost.h\""}},
         "history -> shell -> history"},
        {FolderArrows,
         {{"history/CHFrame.cpp", 1, "\"tools/EditClipDlg.h\""},
          {"tools/CleanupWizard.cpp", 1, "\"tabs/CleanupTarget.h\""},
          {"tabs/TabList.cpp", 1, "\"history/CHFrame.h\""}},
         "history -> tools -> tabs -> history"},
        // Subfolders belong to their top folder; an include within a folder is no arrow.
        {FolderArrows, {{"core/shell/Paths.cpp", 1, "\"core/ClipData.h\""}, {"core/ClipData.cpp", 1, "<wx/string.h>"}}, ""},
        // Core's folders, each a layer of its own.
        {CoreFolderArrows,
         {{"core/history/AddClip.cpp", 1, "\"core/clips/ClipData.h\""},
          {"core/clips/ClipData.cpp", 1, "\"core/util/Clock.h\""}},
         ""},
        {CoreFolderArrows,
         {{"core/history/AddClip.cpp", 1, "\"core/clips/ClipData.h\""},
          {"core/clips/ClipData.cpp", 1, "\"core/history/MyDataProvider.h\""}},
         "clips -> history -> clips"},
        {CoreFolderArrows,
         {{"core/capture/ClipWriter.h", 1, "\"core/history/WorkerConnection.h\""},
          {"core/history/MyDataProvider.cpp", 1, "\"core/clips/ClipBlob.h\""},
          {"core/clips/ClipBlob.cpp", 1, "\"core/capture/CaptureSink.h\""}},
         "capture -> history -> clips -> capture"},
        // An include within one folder, or one from or to another layer of
        // src/, is no arrow between core's folders; a file at core's root
        // has no folder.
        {CoreFolderArrows,
         {{"core/history/AddClip.cpp", 1, "\"core/history/MyDataProvider.h\""},
          {"core/history/AddClip.cpp", 1, "\"db/SQLite.h\""},
          {"db/SQLite.cpp", 1, "\"core/history/MyDataProvider.h\""},
          {"core/ClipData.cpp", 1, "\"core/history/MyDataProvider.h\""}},
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCircle(c.arrows(c.includes)), c.circle);
}

TEST(IncludeRules, NoCircleBetweenFolders)
{
    const fs::path root = fs::path(KESTRIVON_TEST_DATA) / ".." / ".." / "src";
    ASSERT_TRUE(fs::is_directory(root / "tabs")) << root;
    const std::vector<IncludeLine> includes = ReadIncludes(root);
    const FolderGraph graph = FolderArrows(includes);
    // The shell reaches the tabs and the dialogs; the walk saw those arrows.
    ASSERT_TRUE(graph.count("shell"));
    EXPECT_TRUE(graph.at("shell").count("tabs"));
    EXPECT_TRUE(graph.at("shell").count("history"));
    EXPECT_EQ(FindCircle(graph), "");

    // Nor between core's own folders, and every file of the core sits in
    // the folder of what it is.
    const FolderGraph core = CoreFolderArrows(includes);
    ASSERT_TRUE(core.count("history"));
    EXPECT_TRUE(core.at("history").count("clips"));
    EXPECT_EQ(FindCircle(core), "") << "between core's folders";
    std::string atRoot;
    for (const auto& entry : fs::directory_iterator(root / "core"))
        if (entry.is_regular_file())
            atRoot += " " + entry.path().filename().string();
    EXPECT_EQ(atRoot, "") << "files at the root of src/core/";
}

// A history file is read beside SQLite only through the descriptor the
// program keeps of it (db/KeptFile.h): closing any other descriptor of the
// file ends every lock this process's connections hold on it, and another
// program could then take the file while a clip's row goes in. So the
// store's sources (its folders, and every file that includes one of its
// headers) open no file themselves; the few that open other files are
// named with the number of opens each makes and what they open, so that a
// new open is looked at.
struct FileOpen
{
    std::string file;
    int line = 0;
    std::string text;
};

bool OpensAFile(const std::string& line)
{
    const std::string code = line.substr(0, line.find("//"));
    // Most lines name none of these; the expressions are slow.
    if (code.find("open") == std::string::npos && code.find("creat") == std::string::npos &&
        code.find("stream") == std::string::npos && code.find("File") == std::string::npos)
        return false;
    static const std::regex posix(R"((^|[^A-Za-z0-9_.>])(::)?(open|openat)\s*\(.*\bO_(RDONLY|WRONLY|RDWR)\b)");
    static const std::regex other(
        R"((^|[^A-Za-z0-9_.>])(::)?(creat|fopen|freopen)\s*\(|\bstd::(i|o)?fstream\b|)"
        R"(\bwx(File|FFile|TextFile|F?File(Input|Output)?Stream)\b)");
    return std::regex_search(code, posix) || std::regex_search(code, other);
}

bool IsTheStores(const std::string& file, const std::vector<std::string>& includes)
{
    static const std::regex folders("(db|core/history|core/capture|history)/.*");
    static const std::regex headers(R"re("(db|core/history|core/capture)/.*"|"core/tools/HistoryReKey\.h"|<sqlite3\.h>)re");
    if (std::regex_match(file, folders))
        return true;
    for (const std::string& target : includes)
        if (std::regex_match(target, headers))
            return true;
    return false;
}

TEST(IncludeRules, FileOpensAreToldApart)
{
    const struct
    {
        const char* line;
        bool opens;
    } cases[] = {
        {"    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);", true},
        {"    const int out = ::open(to.utf8_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);", true},
        {"    std::ifstream in(path.utf8_string(), std::ios::binary);", true},
        {"    FILE* f = std::fopen(path.fn_str(), \"w\");", true},
        {"    wxFFileInputStream input(file);", true},
        {"    wxFile file(name, wxFile::read);", true},
        // A connection opened by a function named so, a name, a comment.
        {"    std::unique_ptr<HistoryDatabaseConnection> conn = open(&cancel);", false},
        {"    db.Open(m_fileName, m_key, kSearchOpenFlags);", false},
        {"    const wxFileName file(path);", false},
        {"    // open(path, O_RDONLY) would end the locks", false},
        {"    const KeptFile in(from.utf8_string());", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpensAFile(c.line), c.opens) << c.line;
}

TEST(IncludeRules, TheStoreReadsItsFilesThroughTheKeptDescriptor)
{
    const fs::path root = fs::path(KESTRIVON_TEST_DATA) / ".." / ".." / "src";
    ASSERT_TRUE(fs::is_directory(root / "db")) << root;
    // File, opens, what they open.
    const std::map<std::string, std::pair<int, const char*>> allowed = {
        {"db/KeptFile.cpp", {1, "the kept descriptors themselves"}},
        {"core/tools/HistoryReKey.cpp", {1, "the copy beside the history, before any connection opens it"}},
        {"core/tools/ExportFiles.cpp", {2, "the files it exports and their folder"}},
        {"core/history/LostClips.cpp", {1, "the note of clips lost at the end, kept outside the data folder"}},
        {"core/snippets/SnippetFileTransfer.cpp",
         {4, "snippet files, which no connection holds between a load and a save"}},
    };
    std::map<std::string, std::vector<FileOpen>> opens;
    std::map<std::string, std::vector<std::string>> includes;
    for (const IncludeLine& inc : ReadIncludes(root))
        includes[inc.file].push_back(inc.target);
    ForEachSourceLine(root, [&](const std::string& file, int n, const std::string& text) {
        if (OpensAFile(text))
            opens[file].push_back({file, n, text});
    });
    std::string found;
    for (const auto& [file, lines] : opens) {
        if (!IsTheStores(file, includes[file]))
            continue;
        const auto it = allowed.find(file);
        if (it != allowed.end() && int(lines.size()) == it->second.first)
            continue;
        for (const FileOpen& o : lines)
            found += "  " + o.file + ":" + std::to_string(o.line) + ": " + o.text + "\n";
    }
    EXPECT_EQ(found, "") << "read the history through db/KeptFile.h, or name what else is opened";
    // The walk saw the opens it judges.
    EXPECT_EQ(opens["db/KeptFile.cpp"].size(), 1u);
}

} // namespace
