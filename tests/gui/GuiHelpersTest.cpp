// Pictures from resource.bin, tree search, recursive binding, menu items
// with pictures and the screen size.

#include "kit/GuiHelpers.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

namespace {

// Checks the GUI helpers against real wxWidgets objects: images read out of a zip, a tree, nested
// windows and a menu. The PNG and archive handlers are registered once for the whole run, before
// the first test, because the tests that open an archive entry depend on them. The image test
// builds its own zip in a temporary folder and turns the path into a file URL before each load,
// while the packaging test reads the archive that lies beside the built program. The widget tests
// create their own frames and destroy them at the end.
struct Handlers : ::testing::Environment
{
    void SetUp() override
    {
        wxImage::AddHandler(new wxPNGHandler);
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
    }
};
// Runs during static initialisation, ahead of the test run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new Handlers);

wxString UrlOf(const std::string& path)
{
    return wxFileSystem::FileNameToURL(wxFileName(path));
}

// A zip holding a 3x2 red PNG as "icons/dot.png".
void WriteArchive(const std::string& path)
{
    wxImage image(3, 2);
    image.SetRGB(wxRect(0, 0, 3, 2), 255, 0, 0);
    wxMemoryOutputStream png;
    // ASSERT_ macros return without a value, so this helper has to be void.
    ASSERT_TRUE(image.SaveFile(png, wxBITMAP_TYPE_PNG));
    wxFFileOutputStream file(path);
    wxZipOutputStream zip(file);
    zip.PutNextEntry("icons/dot.png");
    std::vector<char> bytes(png.GetLength());
    png.CopyTo(bytes.data(), bytes.size());
    zip.Write(bytes.data(), bytes.size());
    // Close writes the zip's central directory, which a reader needs to find the entries, so its
    // result is checked too.
    ASSERT_TRUE(zip.Close());
}

TEST(GuiHelpers, ImagesFromTheResourceArchive)
{
    testsupport::TempDir dir;
    const std::string archive = dir.File("resource.bin");
    WriteArchive(archive);

    // The entry is stored with a forward slash; the backslash spelling must find the same picture.
    for (const char* name : {"icons/dot.png", "icons\\dot.png"}) {
        wxImage image = LoadImageFromResources(UrlOf(archive), name);
        ASSERT_TRUE(image.IsOk()) << name;
        EXPECT_EQ(image.GetSize(), wxSize(3, 2));
        EXPECT_EQ(image.GetRed(1, 1), 255);
        EXPECT_EQ(image.GetGreen(1, 1), 0);
    }

    // Whatever is wrong gives no picture, and no dialog or crash.
    const std::string cut = dir.File("cut.bin");
    {
        std::ifstream in(archive, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        // A zip keeps its directory at the end, so the first half starts like an archive but has
        // lost its end record.
        std::ofstream(cut, std::ios::binary) << all.substr(0, all.size() / 2);
    }
    std::ofstream(dir.File("garbage.bin"), std::ios::binary) << std::string(500, '\x7f');
    struct
    {
        std::string archive;
        const char* name;
    } bad[] = {
        {archive, "icons/none.png"},
        {dir.File("missing.bin"), "icons/dot.png"},
        {cut, "icons/dot.png"},
        {dir.File("garbage.bin"), "icons/dot.png"},
        {archive, "icons/dot.png/../../etc/passwd"},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(LoadImageFromResources(UrlOf(b.archive), b.name).IsOk()) << b.archive << " " << b.name;
}

// The build packs resource.bin beside the program.
TEST(GuiHelpers, BuildPacksResourceBinBesideTheProgram)
{
    const std::string archive = std::filesystem::path(KESTRIVON_BINARY).parent_path() / "resource.bin";
    wxFileSystem fs;
    // OpenFile hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<wxFSFile> f(fs.OpenFile(UrlOf(archive) + "#zip:version.txt"));
    ASSERT_TRUE(f) << archive;
    char buf[64] = {};
    // Reads at most 63 bytes into the zeroed buffer, so the text stays terminated.
    f->GetStream()->Read(buf, sizeof buf - 1);
    // With position 0, rfind can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(buf).rfind("Kestrivon ", 0), 0u) << buf;
}

TEST(GuiHelpers, FindTreeItemDepthFirst)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tree");
    auto* tree = new wxTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
    const wxTreeItemId root = tree->AddRoot("root");
    const wxTreeItemId a = tree->AppendItem(root, "A");
    const wxTreeItemId a1 = tree->AppendItem(a, "A1");
    // The path is root, A, A1, A1a, Target. A breadth-first search would meet B's Target first,
    // two levels below the root against four here.
    const wxTreeItemId deep = tree->AppendItem(tree->AppendItem(a1, "A1a"), "Target");
    const wxTreeItemId b = tree->AppendItem(root, "B");
    const wxTreeItemId later = tree->AppendItem(b, "Target");
    tree->AppendItem(b, "target");

    EXPECT_EQ(FindTreeItemByText(tree, "Target"), deep); // three levels down, found first
    // A start item confines the search to its subtree, so the earlier match under A is not seen.
    EXPECT_EQ(FindTreeItemByText(tree, "Target", b), later);
    EXPECT_EQ(FindTreeItemByText(tree, "B"), b);
    // Both "Target" and "target" exist, so finding nothing shows that case counts.
    EXPECT_FALSE(FindTreeItemByText(tree, "TARGET").IsOk());
    EXPECT_FALSE(FindTreeItemByText(tree, "root").IsOk()); // only below the start
    frame->Destroy();
}

// Keeps the event objects in order of arrival, so a test can check which windows were reached and
// that none answered twice.
struct KeyCounter : wxEvtHandler
{
    std::vector<wxObject*> seen;
    void OnKey(wxKeyEvent& e) { seen.push_back(e.GetEventObject()); }
};

// Every window of the tree gets the handler, the root included; events that
// do not travel to parents show it.
TEST(GuiHelpers, BindRecursivelyReachesEveryWindow)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bind");
    auto* panel = new wxPanel(frame);
    auto* inner = new wxPanel(panel);
    auto* button = new wxButton(inner, wxID_ANY, "x");
    KeyCounter counter;
    // Binding starts at the panel, so the frame above it stays without the handler.
    BindRecursively(panel, wxID_ANY, wxEVT_KEY_DOWN, &KeyCounter::OnKey, &counter);

    for (wxWindow* w : std::initializer_list<wxWindow*>{button, inner, panel, frame}) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.SetEventObject(w);
        e.SetId(w->GetId());
        // Key events do not propagate to parents, so a handler on the panel alone would record one
        // window instead of three.
        w->GetEventHandler()->ProcessEvent(e);
    }
    EXPECT_EQ(counter.seen, (std::vector<wxObject*>{button, inner, panel}));
    frame->Destroy();
}

TEST(GuiHelpers, MenuItemsWithBitmaps)
{
    wxMenu menu;
    wxBitmap bmp(16, 16);
    wxMenuItem* normal = AppendBitmapItem(&menu, 101, "Normal", "help", bmp, wxNullBitmap);
    wxMenuItem* plain = AppendBitmapItem(&menu, 102, "Plain", "", wxNullBitmap, wxNullBitmap);
    wxMenuItem* check = AppendBitmapItem(&menu, 103, "Check", "", bmp, bmp, wxITEM_CHECK);
    // The menu owns the submenu once it is appended and deletes it with itself.
    auto* sub = new wxMenu;
    wxMenuItem* withSub = AppendBitmapItem(&menu, 104, "Sub", "", wxNullBitmap, bmp, wxITEM_NORMAL, sub);

    EXPECT_EQ(menu.GetMenuItemCount(), 4u);
    EXPECT_TRUE(normal->GetBitmap().IsOk());
    EXPECT_EQ(normal->GetHelp(), "help");
    EXPECT_FALSE(plain->GetBitmap().IsOk());
    EXPECT_TRUE(check->IsCheckable());
    EXPECT_EQ(withSub->GetSubMenu(), sub);
    EXPECT_TRUE(withSub->GetBitmap().IsOk()); // the unchecked one when the first is missing
}

TEST(GuiHelpers, VirtualScreenOfTheHeadlessDisplay)
{
    EXPECT_EQ(GetVirtualScreenSize(), wxSize(1280, 800)); // the session's Xvfb screen
}

} // namespace
