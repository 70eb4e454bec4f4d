// The list of loops that run below the main one, against real dialogs and
// menus of this test program: each opened from inside the loop of the one
// before, the toolkit's own file, colour and font choosers and message
// dialog among them. Ended from the innermost, every loop returns, the
// innermost first, and nothing is left open.

#include "platform/NestedLoops.h"

#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace loops = platform::loops;

namespace {

// Runs one loop over `parent`; `inside` runs once that loop dispatches.
using Run = std::function<void(wxWindow* parent, const std::function<void(wxWindow*)>& inside)>;

// A one-shot timer started just before the loop fires inside it: a timer
// of its own for each level, since a timer's callback is not entered again
// from a loop it runs.
template <typename Dialog>
void RunModal(Dialog& dialog, const std::function<void(wxWindow*)>& inside)
{
    wxTimer in;
    in.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { inside(&dialog); });
    in.StartOnce(30);
    dialog.ShowModal();
}

const Run kProgramDialog = [](wxWindow* parent, const std::function<void(wxWindow*)>& inside) {
    wxDialog dialog(parent, wxID_ANY, "program's dialog", wxDefaultPosition, wxSize(300, 200));
    RunModal(dialog, inside);
};
const Run kFileChooser = [](wxWindow* parent, const std::function<void(wxWindow*)>& inside) {
    wxFileDialog dialog(parent, "file chooser", wxString(), "clip.txt", "*.txt", wxFD_SAVE);
    RunModal(dialog, inside);
};
const Run kColourChooser = [](wxWindow* parent, const std::function<void(wxWindow*)>& inside) {
    wxColourDialog dialog(parent);
    RunModal(dialog, inside);
};
const Run kFontChooser = [](wxWindow* parent, const std::function<void(wxWindow*)>& inside) {
    wxFontDialog dialog(parent);
    RunModal(dialog, inside);
};
const Run kToolkitMessage = [](wxWindow* parent, const std::function<void(wxWindow*)>& inside) {
    wxMessageDialog dialog(parent, "Replace it?", "toolkit's question", wxYES_NO);
    RunModal(dialog, inside);
};
const Run kPopupMenu = [](wxWindow* parent, const std::function<void(wxWindow*)>& inside) {
    wxMenu menu;
    menu.Append(wxID_ANY, "First");
    auto* sub = new wxMenu;
    sub->Append(wxID_ANY, "Inner");
    menu.AppendSubMenu(sub, "More");
    wxTimer in;
    in.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { inside(parent); });
    in.StartOnce(30);
    parent->PopupMenu(&menu, wxPoint(20, 20));
};

struct Nest
{
    const char* name;
    std::vector<Run> levels; // the outermost first
};

void PrintTo(const Nest& nest, std::ostream* out)
{
    *out << nest.name;
}

const Nest kNests[] = {
    {"DialogInDialog", {kProgramDialog, kProgramDialog}},
    {"ThreeDialogs", {kProgramDialog, kProgramDialog, kProgramDialog}},
    {"FileChooserInDialog", {kProgramDialog, kFileChooser}},
    {"QuestionInFileChooser", {kProgramDialog, kFileChooser, kToolkitMessage}},
    {"ColourChooserInDialog", {kProgramDialog, kColourChooser}},
    {"FontChooserInDialog", {kProgramDialog, kFontChooser}},
    {"MessageInMessage", {kToolkitMessage, kToolkitMessage}},
    {"MenuInDialogInDialog", {kProgramDialog, kProgramDialog, kPopupMenu}},
    {"MenuInFileChooser", {kFileChooser, kPopupMenu}},
};

// A dialog of this program's own is ended as the program ends its own.
bool EndOwnDialog(void* window)
{
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = wxDynamicCast(w, wxDialog);
        if (dialog && dialog->GetHandle() == window && dialog->IsModal()) {
            dialog->EndModal(wxID_CANCEL);
            return true;
        }
    }
    return false;
}

class NestedLoops : public ::testing::TestWithParam<Nest>
{
};

TEST_P(NestedLoops, EndedFromTheInnermostEveryLoopReturns)
{
    const Nest& nest = GetParam();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "nested loops", wxPoint(40, 40), wxSize(400, 300));
    frame->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    EXPECT_FALSE(loops::AnyOpen());

    // A loop the list fails to end would hold the test for good.
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        ADD_FAILURE() << "the loops did not end within 20 s";
        std::_Exit(1);
    });
    watchdog.StartOnce(20000);

    std::vector<size_t> returned;
    bool innermostOpen = false;
    loops::Ending firstEnding = loops::Ending::Done;
    wxTimer ender;
    ender.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (loops::EndInnermost(EndOwnDialog) == loops::Ending::Done)
            ender.Stop();
    });
    std::function<void(size_t, wxWindow*)> open = [&](size_t level, wxWindow* parent) {
        nest.levels[level](parent, [&, level](wxWindow* inside) {
            if (level + 1 < nest.levels.size()) {
                open(level + 1, inside);
                return;
            }
            // The innermost runs: the ending starts, as a close-down starts it.
            innermostOpen = loops::AnyOpen();
            firstEnding = loops::EndInnermost(EndOwnDialog);
            ender.Start(20);
        });
        returned.push_back(level);
    };
    open(0, frame);
    watchdog.Stop();
    ender.Stop();

    EXPECT_TRUE(innermostOpen);
    EXPECT_NE(firstEnding, loops::Ending::Done);
    std::vector<size_t> innermostFirst;
    for (size_t level = nest.levels.size(); level-- > 0;)
        innermostFirst.push_back(level);
    EXPECT_EQ(returned, innermostFirst);
    EXPECT_TRUE(testsupport::PumpUntil([] { return !loops::AnyOpen(); }));
    EXPECT_EQ(loops::EndInnermost(EndOwnDialog), loops::Ending::Done);
    EXPECT_EQ(loops::InnermostDialog(), nullptr);
    EXPECT_TRUE(testsupport::DestroyAndWait(frame));
}

INSTANTIATE_TEST_SUITE_P(Nests, NestedLoops, ::testing::ValuesIn(kNests),
                         [](const ::testing::TestParamInfo<Nest>& info) { return std::string(info.param.name); });

// The innermost dialog open is what a show of the main window brings
// forward, the toolkit's own included; a menu shown over it is open too.
TEST(NestedLoopsList, TheInnermostDialogIsTheLastOpened)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "innermost", wxPoint(40, 40), wxSize(400, 300));
    frame->Show();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    void* outer = nullptr;
    void* inner = nullptr;
    void* seenInner = nullptr;
    void* seenUnderMenu = nullptr;
    bool menuOpen = false;
    bool outerAgain = false;
    kProgramDialog(frame, [&](wxWindow* dialog) {
        outer = dialog->GetHandle();
        kFileChooser(dialog, [&](wxWindow* chooser) {
            inner = chooser->GetHandle();
            seenInner = loops::InnermostDialog();
            kPopupMenu(chooser, [&](wxWindow*) {
                seenUnderMenu = loops::InnermostDialog();
                menuOpen = loops::AnyOpen();
                loops::EndInnermost(EndOwnDialog);
            });
            loops::EndInnermost(EndOwnDialog);
        });
        // The chooser gone, the dialog it came from is the innermost again.
        outerAgain = loops::InnermostDialog() == outer;
        static_cast<wxDialog*>(dialog)->EndModal(wxID_CANCEL);
    });
    EXPECT_NE(inner, nullptr);
    EXPECT_EQ(seenInner, inner);
    EXPECT_EQ(seenUnderMenu, inner);
    EXPECT_TRUE(menuOpen);
    EXPECT_TRUE(outerAgain);
    EXPECT_FALSE(loops::AnyOpen());
    EXPECT_TRUE(testsupport::DestroyAndWait(frame));
}

} // namespace
