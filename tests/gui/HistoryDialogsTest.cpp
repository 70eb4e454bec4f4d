// The label manager, the star popup and the "Date range" dialog in both
// themes, driven through their buttons against a real history database.

#include "gui/ThemedConfigTest.h"
#include "gui/MessageBoxWatch.h"

#include "core/history/MyDataProvider.h"
#include "core/history/LabelList.h"
#include "history/DateRangeDlg.h"
#include "history/HistoryMenus.h"
#include "history/ManageTagDlg.h"
#include "kit/ThemedMenus.h"
#include "kit/UiThemeSetup.h"
#include "platform/GtkTheme.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowControl.h"
#include "support/EventWait.h"
#include "support/Screenshots.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace {

using platform::ScreenRect;

// Drives the dialogs with synthetic button events, or with real keystrokes where the keyboard
// matters, then checks the controls, the stored "tags" string and the pixels on the screen. The
// HistoryDialogs fixture gives its tests an in-memory store and a shown parent frame. Capture
// reads a screen rectangle into a Shot, whose pixels are compared with the colours of the current
// theme, so ShowAndWait has to come before a dialog's picture. Prompts and errors are answered by
// callbacks set on the dialog, or by a BoxWatch where the real message box is to appear.
struct Shot
{
    ScreenRect rect;
    std::vector<std::uint8_t> rgb;
    // Takes screen coordinates and subtracts the origin of rect. With rect at (100, 50) and a
    // width of 10, At(103, 52) reads from byte (2 * 10 + 3) * 3 = 69. The point must lie inside
    // rect, since nothing clamps it.
    ThemeColour At(int x, int y) const
    {
        const size_t i = (size_t(y - rect.y) * rect.width + size_t(x - rect.x)) * 3;
        return ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    int Count(const ThemeColour& c) const
    {
        int n = 0;
        // The bound i + 2 keeps the read of three bytes inside the buffer, so an empty capture
        // counts 0.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += ThemeColour(rgb[i], rgb[i + 1], rgb[i + 2]) == c;
        return n;
    }
    void Save(const wxString& name) const
    {
        EXPECT_TRUE(testsupport::SaveScreenshot(name, rgb, rect.width, rect.height));
    }
};

Shot Capture(const ScreenRect& r) { return Shot{r, platform::CaptureScreen(r)}; }

ScreenRect RectOf(const wxWindow* w)
{
    const wxRect r = w->GetScreenRect();
    return {r.x, r.y, r.width, r.height};
}

wxString Theme(bool dark) { return testsupport::ThemeName(dark); }

// Shows a dialog modelessly, waits until it is painted in the theme.
void ShowAndWait(wxDialog* dlg)
{
    // Clear of the parent frame, so that the picture shows the dialog alone.
    dlg->Move(400, 60);
    dlg->Show();
    dlg->Raise();
    // Probes 4 pixels in from the left and 4 up from the bottom of the client area: with a client
    // height of 300 that is (4, 296), moved by the client origin. The dialog must show bare
    // background there, or the wait below runs out.
    const wxPoint p = dlg->GetScreenPosition() + wxPoint(4, dlg->GetClientSize().y - 4) +
                      (dlg->GetClientAreaOrigin());
    // A failed ASSERT returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        // Being shown does not yet mean being painted, so the pixel has to match as well.
        return dlg->IsShownOnScreen() &&
               Capture({p.x, p.y, 1, 1}).At(p.x, p.y) == GetUiTheme().WindowBackground;
    })) << "the dialog never showed its themed background";
    testsupport::WaitPainted(dlg);
}

// Hands the event straight to the dialog, so its handler has finished when this returns. No mouse
// is involved: it works on a dialog that was never shown, and it does not ask whether the button
// is enabled.
void Click(wxWindow* dlg, int id)
{
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(dlg->FindWindow(id));
    dlg->GetEventHandler()->ProcessEvent(ev);
}

bool EnabledAfterUpdate(wxWindow* dlg, int id)
{
    // Runs the update handlers of the dialog and its children now; otherwise the enabled state
    // would change only at the next idle time.
    dlg->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return dlg->FindWindow(id)->IsEnabled();
}

class HistoryDialogs : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        ASSERT_TRUE(provider.Open(":memory:", ""));
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(40, 40), wxSize(300, 200));
        frame->Show();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return frame->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        // Dialogs still waiting for deletion go with their parent frame. The provider is a member
        // of the fixture and so outlives them, which matters because they were given its address.
        testsupport::DestroyAndWait(frame);
        ThemedConfigTest::TearDown();
    }
    MyDataProvider provider;
    wxFrame* frame = nullptr;
};

TEST_P(HistoryDialogs, LabelManager)
{
    // Commas separate the labels and also enclose the list, so five labels take six commas.
    ASSERT_TRUE(provider.WriteOptionsString("tags", ",Important,Work,C:\\,R&D,100%,"));
    auto* dlg = new ManageTagDlg(frame, &provider);
    std::vector<wxString> answers;
    std::vector<wxString> errors;
    // Plays the name prompt: each call uses up the next queued answer, and an empty queue counts
    // as Cancel. The lambda refers to local variables, so the dialog may ask only while this test
    // body runs.
    dlg->SetAskName([&](const wxString&, wxString& answer) {
        if (answers.empty())
            return false;
        answer = answers.front();
        answers.erase(answers.begin());
        return true;
    });
    dlg->SetConfirm([](const wxString&) { return true; });
    dlg->SetShowError([&](const wxString& m) { errors.push_back(m); });
    ShowAndWait(dlg);
    ASSERT_EQ(dlg->ListBox()->GetCount(), 5u);
    EXPECT_EQ(dlg->ListBox()->GetString(2), "C:\\") << "a trailing backslash keeps the labels apart";
    EXPECT_EQ(dlg->ListBox()->GetSelection(), 0);
    EXPECT_FALSE(EnabledAfterUpdate(dlg, ManageTagDlg::ID_MOVE_UP));
    EXPECT_TRUE(EnabledAfterUpdate(dlg, ManageTagDlg::ID_MOVE_DOWN));

    const Shot shot = Capture(RectOf(dlg));
    shot.Save("label-manager-" + Theme(GetParam()));
    // At least a quarter of the picture must be plain background: a dialog of 400 by 300 has
    // 360000 bytes, and 360000 / 3 / 4 = 30000 pixels.
    EXPECT_GT(shot.Count(GetUiTheme().WindowBackground), shot.rgb.size() / 3 / 4);

    // Renaming "Work" to "important" is a duplicate.
    dlg->ListBox()->SetSelection(1);
    // SetSelection sends no event of its own, so the dialog is told of the new row by hand.
    wxCommandEvent sel(wxEVT_LISTBOX, ManageTagDlg::ID_LIST);
    sel.SetInt(1);
    dlg->GetEventHandler()->ProcessEvent(sel);
    // Differs from the stored "Important" in case only, so the duplicate check has to ignore case.
    answers = {"important"};
    Click(dlg, ManageTagDlg::ID_RENAME);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Duplicate label");
    // The comma is the separator of the stored string and cannot stay in a label; it goes along
    // with the blanks, leaving "Job". The store has the new name at once, before the dialog is
    // closed.
    answers = {" Job, "};
    Click(dlg, ManageTagDlg::ID_RENAME);
    EXPECT_EQ(dlg->ListBox()->GetString(1), "Job");
    EXPECT_EQ(provider.ReadOptionsString("tags"), ",Important,Job,C:\\,R&D,100%,");
    answers = {"work"};
    Click(dlg, ManageTagDlg::ID_ADD);
    Click(dlg, ManageTagDlg::ID_MOVE_UP);
    // "work" comes after the other five in the alphabet, so descending order puts it first
    // wherever Add and Move up had left it.
    Click(dlg, ManageTagDlg::ID_SORT_DESCENDING);
    EXPECT_EQ(dlg->ListBox()->GetString(0), "work");
    EXPECT_EQ(dlg->ListBox()->GetSelection(), 0);
    dlg->Close();
    EXPECT_EQ(provider.ReadOptionsString("tags"), ",work,R&D,Job,Important,C:\\,100%,");
    // Close leaves the dialog object alive, so it has to be destroyed separately.
    dlg->Destroy();
}

TEST_P(HistoryDialogs, DeleteAllEmptiesTheList)
{
    auto* dlg = new ManageTagDlg(frame, &provider);
    dlg->SetConfirm([](const wxString&) { return true; });
    Click(dlg, wxID_CLEAR);
    EXPECT_EQ(dlg->ListBox()->GetCount(), 0u);
    EXPECT_FALSE(EnabledAfterUpdate(dlg, ManageTagDlg::ID_RENAME));
    EXPECT_FALSE(EnabledAfterUpdate(dlg, wxID_CLEAR));
    dlg->Close();
    // An empty list is stored as a single comma, not as an empty string.
    EXPECT_EQ(provider.ReadOptionsString("tags"), ",");
    dlg->Destroy();
}

// Delete All (and Delete of the last label) from the keyboard, answered
// OK: the pressed button goes off with the list, and the keyboard stays in
// the window, so Escape still closes it.
TEST_P(HistoryDialogs, EscapeClosesTheLabelManagerAfterTheListIsEmptied)
{
    const struct Case
    {
        int button;
        // Delete starts with a single label, so one press empties the list just as Delete All does
        // with two.
        const char* labels;
    } cases[] = {{wxID_CLEAR, ",Important,Work,"}, {ManageTagDlg::ID_DELETE, ",Work,"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button == wxID_CLEAR ? "Delete All" : "Delete");
        ASSERT_TRUE(provider.WriteOptionsString("tags", c.labels));
        auto* dlg = new ManageTagDlg(frame, &provider);
        ShowAndWait(dlg);
        // The window manager may not activate the dialog at the first request, so Raise is
        // repeated after each second without success. The simulated keys go to whichever window is
        // active.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            if (!dlg->IsActive())
                dlg->Raise();
            return testsupport::PumpUntil([&] { return dlg->IsActive(); }, std::chrono::seconds(1));
        }));
        wxWindow* button = dlg->FindWindow(c.button);
        // The space key below presses the focused button, and the case depends on that same button
        // being disabled while it had the focus.
        button->SetFocus();
        ASSERT_TRUE(testsupport::PumpUntil([&] { return wxWindow::FindFocus() == button; }));
        wxUIActionSimulator keys;
        {
            // The watcher must be in place before the key is sent, because the box runs its own
            // event loop and needs someone to answer it.
            kittest::BoxWatch ok("", wxID_OK);
            keys.Char(' ');
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !ok.seen.title.empty() && !ok.IsRunning(); }))
                << "no question came";
        }
        // Idle time turns the buttons of an empty list off, as in the program.
        ASSERT_TRUE(testsupport::PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return dlg->ListBox()->GetCount() == 0 && !button->IsEnabled();
        }));
        ASSERT_TRUE(testsupport::Settle());
        // Closing the box hands activation back to the dialog with some delay; an Escape sent
        // earlier could miss it.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return dlg->IsActive(); }));
        keys.Char(WXK_ESCAPE);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !dlg->IsShown(); }, std::chrono::seconds(5)))
            << "Escape left the label manager open";
        EXPECT_EQ(provider.ReadOptionsString("tags"), ",");
        // Waits until the dialog is gone, so that it cannot compete with the next case's dialog
        // for activation.
        testsupport::DestroyAndWait(dlg);
    }
}

TEST_P(HistoryDialogs, DateRangeRefusesAnEndBeforeTheStart)
{
    wxDateTime from, to;
    from.ParseISODate("2026-12-31");
    to.ParseISODate("2026-12-01");
    // An invalid wxDateTime stands for an open end, which the button shows as "Any date".
    auto* dlg = new DateRangeDlg(frame, from, wxDateTime());
    std::vector<wxString> warnings;
    dlg->SetShowWarning([&](const wxString& m) { warnings.push_back(m); });
    ShowAndWait(dlg);
    EXPECT_TRUE(dlg->FromButton()->GetLabel().StartsWith(FormatShortDate(from)));
    EXPECT_TRUE(dlg->ToButton()->GetLabel().StartsWith("Any date"));
    EXPECT_GE(dlg->FromButton()->GetSize().x, 240);
    const Shot shot = Capture(RectOf(dlg));
    shot.Save("date-range-" + Theme(GetParam()));

    dlg->SetDates(from, to);
    // Sets a known value first: a refused OK leaves 0, an accepted one stores wxID_OK.
    dlg->SetReturnCode(0);
    Click(dlg, wxID_OK);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "The start date must not be later than the end date.");
    EXPECT_EQ(dlg->GetReturnCode(), 0) << "the dialog stays open";
    EXPECT_EQ(dlg->From(), from);

    dlg->SetDates(from, from);
    Click(dlg, wxID_OK);
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK) << "equal dates are accepted";
    Click(dlg, DateRangeDlg::ID_CLEAR_BOTH);
    EXPECT_FALSE(dlg->From().IsValid());
    EXPECT_FALSE(dlg->To().IsValid());
    // Still the one warning from the reversed dates: neither equal dates nor clearing both added
    // another.
    EXPECT_EQ(warnings.size(), 1u);
    dlg->Destroy();
}

// The label manager's and the date range's own message boxes, reached
// through their buttons: each shows its icon and its whole caption.
TEST_P(HistoryDialogs, TheirMessageBoxesShowIconAndWholeCaption)
{
    ASSERT_TRUE(provider.WriteOptionsString("tags", ",Important,Work,"));
    // No confirm, error or warning callback is set on either dialog here, so their real message
    // boxes come up.
    auto* labels = new ManageTagDlg(frame, &provider);
    labels->SetAskName([](const wxString&, wxString& answer) {
        answer = "important";
        return true;
    });
    ShowAndWait(labels);
    wxDateTime from, to;
    from.ParseISODate("2026-12-31");
    to.ParseISODate("2026-12-01");
    auto* dates = new DateRangeDlg(frame, from, to);
    ShowAndWait(dates);
    const struct Case
    {
        const char* shot;
        wxDialog* dialog;
        int button;
        wxString title;
        long icon;
    } cases[] = {
        {"label-delete-question", labels, ManageTagDlg::ID_DELETE, wxTheApp->GetAppDisplayName(), wxICON_WARNING},
        {"label-duplicate", labels, ManageTagDlg::ID_RENAME, "Error", wxICON_ERROR},
        {"date-range-order", dates, wxID_OK, "Date range", wxICON_WARNING},
    };
    for (const Case& c : cases) {
        kittest::BoxWatch watch((wxString(c.shot) + "-" + Theme(GetParam())).utf8_string(), wxID_CANCEL);
        // Returns only after the box is closed, so the watcher answers from inside this call and
        // what it saw is complete afterwards. Cancel keeps the label that the first case asks to
        // delete.
        Click(c.dialog, c.button);
        EXPECT_EQ(watch.seen.title, c.title) << c.shot;
        EXPECT_TRUE(watch.seen.icon) << c.shot;
        EXPECT_EQ(watch.seen.iconStyle, c.icon) << c.shot;
        EXPECT_GT(watch.seen.rect.width, watch.seen.titleWidth + 100) << c.shot << ": the caption is cut";
    }
    EXPECT_EQ(labels->ListBox()->GetCount(), 2u) << "Cancel deleted the label";
    dates->Destroy();
    labels->Destroy();
}

// Runs `whileOpen` once the menu is on the screen and painted, then closes it.
class MenuWatcher : public wxTimer
{
public:
    MenuWatcher(wxMenu* menu, std::function<bool()> painted, std::function<void()> whileOpen)
        : m_menu(menu), m_painted(std::move(painted)), m_whileOpen(std::move(whileOpen))
    {
        // Checks every 20 ms and gives up after 5 seconds. A timer is used because PopupMenu
        // blocks its caller while the menu is open.
        m_deadline = wxGetLocalTimeMillis() + 5000;
        Start(20);
    }
    bool shown = false;
    void Notify() override
    {
        if (platform::gtk::IsMenuShown(m_menu->m_menu) && m_painted())
            shown = true;
        if (shown || wxGetLocalTimeMillis() > m_deadline) {
            // Stops before calling m_whileOpen, which may process events; another tick would
            // otherwise enter Notify again.
            Stop();
            if (shown)
                m_whileOpen();
            // Also reached at the deadline, so that PopupMenu returns and the test fails on
            // `shown` instead of hanging.
            platform::gtk::PopdownMenu(m_menu->m_menu);
        }
    }

private:
    wxMenu* m_menu;
    std::function<bool()> m_painted;
    std::function<void()> m_whileOpen;
    wxLongLong m_deadline;
};

TEST_P(HistoryDialogs, StarPopupAndLabelMenus)
{
    wxMenu labelMenu;
    labelMenu.Append(labels::kAddStar, "&Add star\tAlt+1");
    labelMenu.Append(labels::kRemoveStar, "&Remove star");
    labelMenu.AppendSubMenu(new wxMenu, "Remove &label");
    labelMenu.Append(labels::kManage, "&Manage labels");
    labelMenu.AppendSeparator();
    wxMenu viewMenu;
    for (int i = 0; i < 5; ++i)
        viewMenu.Append(20000 + i, "view");
    const wxString stored = ",Work,R&D,100%_!,\"quoted\"," + wxString('L', 500) + ",";
    historymenus::FillLabelMenus(&labelMenu, &viewMenu, nullptr, stored);
    // Five fixed entries, the separator included, plus five labels. The refill below has four
    // labels and so gives nine.
    ASSERT_EQ(labelMenu.GetMenuItemCount(), 10u);
    const auto back = historymenus::LabelsOfMenu(labelMenu, stored);
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back.at(labels::kGiveFirst + 1), "R&D") << "the ampersand survives the menu";
    EXPECT_EQ(back.at(labels::kGiveFirst + 2), "100%_!");
    EXPECT_EQ(back.at(labels::kGiveFirst + 4).length(), 500u);
    // The menus show the long label shortened; the label itself is whole.
    EXPECT_LE(labelMenu.FindItem(labels::kGiveFirst + 4)->GetItemLabelText().length(), labels::kMenuLabelChars + 1);
    EXPECT_LE(viewMenu.FindItem(labels::kViewFirst + 4)->GetItemLabelText().length(), labels::kMenuLabelChars + 1);
    // Filling again replaces the items.
    historymenus::FillLabelMenus(&labelMenu, &viewMenu, nullptr, ",Work,R&D,100%_!,\"quoted\",");
    EXPECT_EQ(labelMenu.GetMenuItemCount(), 9u);
    EXPECT_EQ(viewMenu.GetMenuItemCount(), 9u);

    // Two clips, both carrying "Work", one carrying "R&D".
    const historymenus::StarPopup popup =
        historymenus::BuildStarPopup(labelMenu, ",Work,R&D,100%_!,\"quoted\",", ",Work,R&D,,Work,", 2, 30000);
    // Popping up a menu does not pass on its ownership, so the test has to free it.
    std::unique_ptr<wxMenu> menu(popup.menu);
    ASSERT_EQ(popup.labelItems.size(), 4u);
    EXPECT_TRUE(popup.labelItems.at(30001).second) << "Work";
    EXPECT_FALSE(popup.labelItems.at(30002).second) << "R&D on one clip of two";
    EXPECT_EQ(popup.labelItems.at(30002).first, "R&D");
    EXPECT_TRUE(menu->FindItem(30001)->IsChecked());

    wxMenu removeMenu;
    ASSERT_TRUE(historymenus::FillRemoveLabelMenu(&removeMenu, ",Work,R&D,100%_!,", ",R&D,"));
    ASSERT_EQ(removeMenu.GetMenuItemCount(), 3u);
    EXPECT_EQ(removeMenu.FindItemByPosition(2)->GetId(), labels::kRemoveFirst + 2);
    // A lone comma is an empty label list: there is nothing to remove, and the call says so with
    // false.
    EXPECT_FALSE(historymenus::FillRemoveLabelMenu(&removeMenu, ",Work,", ","));

    ApplyThemeToMenu(menu.get());
    const wxPoint at = frame->ClientToScreen(wxPoint(20, 20));
    const ThemeColour surface = GetUiTheme().SurfaceBackground;
    // A point just inside the menu's corner: with the menu at (60, 80) it is (66, 86). It has to
    // fall on plain surface, clear of border and text.
    const wxPoint probe(at.x + 6, at.y + 6);
    Shot shot;
    MenuWatcher watch(
        menu.get(), [&] { return Capture({probe.x, probe.y, 1, 1}).At(probe.x, probe.y) == surface; },
        [&] {
            testsupport::Settle();
            shot = Capture({at.x - 4, at.y - 4, 280, 220});
        });
    // Blocks until the watcher closes the menu, which is why the watcher is created first and
    // `shot` is filled by the next line.
    frame->PopupMenu(menu.get(), wxPoint(20, 20));
    ASSERT_TRUE(watch.shown) << "the star popup never appeared in the theme's surface colour";
    shot.Save("star-popup-" + Theme(GetParam()));
    EXPECT_GT(shot.Count(surface), 1000);
}

// The parameter is the flag that Theme() takes as `dark`, and it also ends up in the screenshot
// names.
INSTANTIATE_TEST_SUITE_P(Theme, HistoryDialogs, testsupport::LightAndDark(), testsupport::LightOrDark);

} // namespace
