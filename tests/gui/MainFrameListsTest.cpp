// The lists of the real main window with a history and a snippet tab, driven
// by real keys: keys typed in a list go on in the search box.

#include "gui/FocusWindow.h"
#include "gui/KitShots.h"
#include "gui/TestMainWindow.h"
#include "shell/MainFrame.h"
#include "shell/PreviewController.h"

#include "HistoryTestClips.h"
#include "core/clips/ClipFormats.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "core/history/HistoryCommands.h"
#include "history/CHFrame.h"
#include "history/HistorySearchRow.h"
#include "kit/MyRTFCtrl.h"
#include "kit/MyTreeBase.h"
#include "kit/PreviewTip.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "snippets/SNEdit.h"
#include "snippets/SNEditorFrame.h"
#include "snippets/SNFrame.h"
#include "snippets/SNNewItem.h"
#include "snippets/SNTreeCtrl.h"
#include "support/EventWait.h"
#include "support/PngData.h"
#include "support/ProgramSettings.h"
#include "support/TempDir.h"
#include "tabs/MyTabFrameBase.h"

#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

namespace vk = platform::keys::vk;

class MainFrameLists : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (frame) {
            EXPECT_TRUE(testsupport::DestroyAndWait(frame));
        }
        wxConfigBase::Set(nullptr);
    }

    // A shown main window with a history tab (these clips, oldest first) and
    // a snippet tab with the demo tree.
    void Start(const std::vector<wxString>& clips)
    {
        StartWith([&](MyDataProvider& seed, const wxString& db) {
            return historytest::SeedTextClips(seed, db, clips);
        });
    }

    // The same with the history `seed` fills.
    void StartWith(const std::function<::testing::AssertionResult(MyDataProvider&, const wxString&)>& fill)
    {
        const std::string db = m_dir.File("history/clips.db");
        {
            MyDataProvider seed;
            ASSERT_TRUE(fill(seed, wxString::FromUTF8(db)));
        }
        const std::string path = m_dir.File("kestrivon.cfg");
        std::ofstream(path) << "[Options]\nShowIconInSystray=0\nMonitorClipBoard=0\n"
                               "ShowTooltipOnHover=0\n[Stat]\nWizard=1\n"
                               "[Tab/1]\ntype=1\nDBPath=" << db << "\n[Tab/2]\ntype=2\nDBPath="
                            << m_dir.File("snippets.sdb") << "\n";
        m_config.reset(testsupport::InstallSettings(path));
        frame = testsupport::MakeStartedMainWindow(m_dir.Path());
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->AllTabs().size(), 2u);
        frame->ShowMainWindow();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && frame->IsActive(); }, 10s));
    }

    MyTabFrameBase* ShowTab(size_t index)
    {
        frame->Notebook()->SetSelection(index);
        MyTabFrameBase* tab = frame->AllTabs()[index];
        EXPECT_TRUE(PumpUntil([&] { return frame->CurrentTab() == tab && tab->GetTree()->IsShownOnScreen(); }));
        return tab;
    }

    // Gives the list the keyboard, as a click into it does.
    void FocusList(MyTabFrameBase* tab)
    {
        tab->GetTree()->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tab->GetTree() && frame->IsActive(); }));
    }

    static void Type(const char* text)
    {
        bool sent = false, ok = false;
        ASSERT_TRUE(platform::input::TypeText(text, {}, [&](bool result) {
            sent = true;
            ok = result;
        }));
        ASSERT_TRUE(PumpUntil([&] { return sent; }));
        ASSERT_TRUE(ok);
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<wxConfigBase> m_config;
    MainFrame* frame = nullptr;
};

} // namespace

// Keys typed in a list go on in the search box at its caret: the text
// typed before stays, and letters keep the case they were typed in.
TEST_F(MainFrameLists, KeysTypedInAListGoOnInTheSearchBox)
{
    Start({"a clip"});
    struct Case
    {
        size_t tab;
        const char* first;
        const char* then;
        const char* expected;
    };
    const Case cases[] = {
        {0, "numb", "er", "number"},
        {1, "ab", "", "ab"},
        {1, "numb", "er", "number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab == 0 ? "history: " : "snippets: ") + c.expected);
        MyTabFrameBase* tab = ShowTab(c.tab);
        wxTextCtrl* search = c.tab == 0 ? static_cast<CHFrame*>(tab)->GetSearchRow()->Editor()
                                        : static_cast<SNFrame*>(tab)->GetSearchEditor();
        search->ChangeValue(wxString());
        FocusList(tab);
        Type(c.first);
        ASSERT_TRUE(PumpUntil([&] { return search->GetValue() == c.first; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
        if (*c.then) {
            // Down leaves the search box for the list; typing goes on there.
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == search; }));
            ASSERT_TRUE(platform::input::SendKeyPress(vk::Down));
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tab->GetTree(); }));
            Type(c.then);
        }
        EXPECT_TRUE(PumpUntil([&] { return search->GetValue() == c.expected; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
        EXPECT_EQ(wxWindow::FindFocus(), search);
    }
}

// A search text left in the box shows selected when the window comes back,
// and the keys agree with what is drawn: Backspace clears all of it and a
// letter typed replaces it.
TEST_F(MainFrameLists, TheSearchTextShownSelectedAfterReopeningIsReplacedByTheNextKey)
{
    Start({"a clip"});
    struct Case
    {
        size_t tab;
        int key;          // 0: type "x"
        const char* expected;
    };
    const Case cases[] = {
        {0, vk::Back, ""},
        {0, 0, "x"},
        {1, vk::Back, ""},
        {1, 0, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab == 0 ? "history, " : "snippets, ") + (c.key ? "Backspace" : "x"));
        MyTabFrameBase* tab = ShowTab(c.tab);
        wxTextCtrl* search = c.tab == 0 ? static_cast<CHFrame*>(tab)->GetSearchRow()->Editor()
                                        : static_cast<SNFrame*>(tab)->GetSearchEditor();
        search->ChangeValue(wxString());
        FocusList(tab);
        Type("abc");
        ASSERT_TRUE(PumpUntil([&] { return search->GetValue() == "abc" && wxWindow::FindFocus() == search; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
        ASSERT_TRUE(platform::input::SendKeyPress(vk::Escape));
        ASSERT_TRUE(PumpUntil([&] { return !frame->IsShown(); })) << "Escape left the window shown";
        // As the show hotkey does.
        frame->ToggleMainWindow();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen() && frame->IsActive(); }));
        ASSERT_EQ(frame->CurrentTab(), tab);
        long from = 0, to = 0;
        search->GetSelection(&from, &to);
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, 3) << "the text is not shown selected";
        if (c.key)
            ASSERT_TRUE(platform::input::SendKeyPress(c.key));
        else
            Type("x");
        EXPECT_TRUE(PumpUntil([&] { return search->GetValue() == c.expected; }))
            << "the search box has \"" << search->GetValue().utf8_string() << "\"";
    }
}

// A snippet added with Ctrl+N and saved from its editor (with Ctrl+Enter or
// the Save button) leaves the keyboard on the list at the new row, so Enter
// goes on with that row as on any other.
TEST_F(MainFrameLists, AfterSavingANewSnippetEnterActsOnItInTheList)
{
    Start({"a clip"});
    auto* tab = static_cast<SNFrame*>(ShowTab(1));
    SNTreeCtrl* tree = tab->GetSnTree();
    // Where the keyboard was when Ctrl+N came: a click on the tab's header
    // or typing in its search box leaves it there.
    wxWindow* header = nullptr;
    for (wxWindow* child : frame->Notebook()->GetChildren())
        if (wxDynamicCast(child, wxAuiTabCtrl))
            header = child;
    ASSERT_NE(header, nullptr);
    struct Case
    {
        wxWindow* start;
        bool withButton;
        const char* title;
    };
    for (const Case& c : {Case{header, false, "saved by key"}, Case{tab->GetSearchEditor(), true, "saved by button"}}) {
        const bool withButton = c.withButton;
        const wxString title = c.title;
        SCOPED_TRACE(title.utf8_string());
        ASSERT_TRUE(testsupport::FocusInWindow(frame, c.start));
        bool asked = false;
        bool typed = false;
        // The dialog runs modally as for the user; its title is typed and
        // Enter (its default button) pressed once it has the keyboard.
        tab->SetRunNewItemDialog([&](SNNewItem& dialog) {
            asked = true;
            dialog.Bind(wxEVT_ACTIVATE, [&](wxActivateEvent& event) {
                event.Skip();
                if (!event.GetActive() || typed)
                    return;
                typed = true;
                dialog.GetTitleField()->SetFocus();
                dialog.GetTitleField()->SelectAll();
                platform::input::TypeText(title.utf8_string(), {}, [&](bool ok) {
                    EXPECT_TRUE(ok);
                    // The keys are out; the field reads them in its own time.
                    EXPECT_TRUE(PumpUntil([&] { return dialog.GetTitleField()->GetValue() == title; }))
                        << "the title field has \"" << dialog.GetTitleField()->GetValue().utf8_string() << "\"";
                    platform::input::SendKeyPress(vk::Return);
                });
            });
            // A deadline for the modal loop, which the test cannot leave itself.
            wxTimer deadline;
            deadline.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                ADD_FAILURE() << "Enter did not close the new-item dialog";
                dialog.EndModal(wxID_CANCEL);
            });
            deadline.StartOnce(10000);
            const int result = dialog.ShowModal();
            deadline.Stop();
            return result;
        });
        wxUIActionSimulator sim;
        ASSERT_TRUE(sim.Char('n', wxMOD_CONTROL));
        ASSERT_TRUE(PumpUntil([&] { return asked; })) << "Ctrl+N opened no dialog";
        SNEdit* editor = nullptr;
        int64_t id = 0;
        ASSERT_TRUE(PumpUntil([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* e = dynamic_cast<SNEdit*>(w); e && e->IsShownOnScreen() && e->IsActive()) {
                    editor = e;
                    return true;
                }
            return false;
        })) << "no editor came up for the new snippet";
        const wxTreeItemId added = tree->GetSelection();
        ASSERT_TRUE(added.IsOk());
        ASSERT_EQ(tree->GetItemText(added), title);
        id = tree->GetMyItemData(added)->id;
        ASSERT_EQ(tab->FindEditor(id), editor);
        // As a click into the editor does.
        ASSERT_TRUE(testsupport::FocusInWindow(editor, editor->GetEditorPanel()->GetEditor()));
        wxString refused;
        editor->SetShowError([&](const wxString& message) { refused = message; });
        Type("body");
        ASSERT_TRUE(PumpUntil([&] { return editor->GetEditorPanel()->GetEditorText()->GetValue() == "body"; }));
        ASSERT_TRUE(testsupport::FocusInWindow(editor, editor->GetEditorPanel()->GetEditor()));
        if (withButton) {
            auto* save = wxDynamicCast(editor->FindWindow(wxID_SAVE), wxButton);
            ASSERT_NE(save, nullptr);
            ASSERT_TRUE(PumpUntil([&] { return save->IsEnabled(); }));
            const wxRect r = save->GetScreenRect();
            ASSERT_TRUE(sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2));
            ASSERT_TRUE(sim.MouseClick());
        } else {
            ASSERT_TRUE(platform::input::SendKeyDown(vk::Control));
            ASSERT_TRUE(platform::input::SendKeyPress(vk::Return));
            ASSERT_TRUE(platform::input::SendKeyUp(vk::Control));
        }
        ASSERT_TRUE(PumpUntil([&] {
            // A closed frame goes at the next idle time.
            wxTheApp->ProcessIdle();
            return tab->FindEditor(id) == nullptr;
        })) << "the editor did not close: " << refused;
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree && frame->IsActive(); }))
            << "the keyboard is on " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName()
                                                                : L"nothing");

        // Enter on the list activates its focused row; caught here so that
        // nothing is pasted.
        struct Catch : wxEvtHandler
        {
            wxTreeItemId item;
            bool ProcessEvent(wxEvent& event) override
            {
                if (event.GetEventType() == wxEVT_TREE_ITEM_ACTIVATED) {
                    item = static_cast<wxTreeEvent&>(event).GetItem();
                    return true;
                }
                return wxEvtHandler::ProcessEvent(event);
            }
        } caught;
        tab->PushEventHandler(&caught);
        ASSERT_TRUE(platform::input::SendKeyPress(vk::Return));
        const bool activated = PumpUntil([&] { return caught.item.IsOk(); });
        tab->PopEventHandler();
        ASSERT_TRUE(activated) << "Enter activated nothing";
        EXPECT_EQ(tree->GetItemText(caught.item), title);
    }
}

// A snippet made of a clip (Create snippet in the history tab) opens in its
// editor on the snippet tab; after Save, as after Cancel, the keyboard is in
// that tab's list at the new item, so the arrow keys move in the list (not
// on the tab header).
TEST_F(MainFrameLists, AfterASnippetMadeOfAClipIsSavedTheArrowsMoveInItsList)
{
    Start({"a clip"});
    auto* history = ShowTab(0);
    auto* snippets = static_cast<SNFrame*>(frame->AllTabs()[1]);
    SNTreeCtrl* tree = snippets->GetSnTree();
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        ShowTab(0);
        FocusList(history);
        history->GetTree()->SelectItem(history->GetTree()->GetFirstVisibleItem());
        wxCommandEvent make(wxEVT_MENU, historycmd::SnippetText);
        make.SetEventObject(history);
        history->GetEventHandler()->ProcessEvent(make);
        SNEdit* editor = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* e = dynamic_cast<SNEdit*>(w); e && e->IsShownOnScreen() && e->IsActive())
                    editor = e;
            return editor != nullptr;
        })) << "no editor came up for the new snippet";
        ASSERT_EQ(frame->CurrentTab(), snippets);
        const wxTreeItemId made = tree->GetSelection();
        ASSERT_TRUE(made.IsOk());
        const int64_t id = tree->GetMyItemData(made)->id;
        ASSERT_TRUE(testsupport::FocusInWindow(editor, editor->GetEditorPanel()->GetEditor()));
        if (save) {
            ASSERT_TRUE(platform::input::SendKeyDown(vk::Control));
            ASSERT_TRUE(platform::input::SendKeyPress(vk::Return));
            ASSERT_TRUE(platform::input::SendKeyUp(vk::Control));
        } else {
            ASSERT_TRUE(platform::input::SendKeyPress(vk::Escape));
        }
        ASSERT_TRUE(PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return snippets->FindEditor(id) == nullptr;
        })) << "the editor did not close";
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree && frame->IsActive(); }))
            << "the keyboard is on " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName()
                                                                : L"nothing");
        const wxTreeItemId before = tree->GetFocusedItem();
        ASSERT_TRUE(platform::input::SendKeyPress(tree->GetNextVisible(before).IsOk() ? vk::Down : vk::Up));
        EXPECT_TRUE(PumpUntil([&] { return tree->GetFocusedItem() != before; })) << "the arrow key moved nothing";
    }
}

// A clip snippet made of a clip that holds a text and a picture (Create
// snippet > Clip in the history tab, saved from its editor) previews with
// both, its text under its picture, whether the preview is asked for with
// Ctrl+Right or comes with the selection; beside it, one made of a picture
// alone shows the picture and one made of a text alone shows the text.
TEST_F(MainFrameLists, AClipSnippetPreviewsItsTextWithItsPicture)
{
    struct Case
    {
        const char* name;
        wxString text; // empty: none
        bool picture;
    };
    const Case cases[] = {
        {"text and a picture", "Invoice for March", true},
        {"a picture alone", wxString(), true},
        {"a text alone", "Meeting at noon", false},
    };
    StartWith([&](MyDataProvider& seed, const wxString& db) -> ::testing::AssertionResult {
        wxFileName::Mkdir(wxFileName(db).GetPath(), 0700, wxPATH_MKDIR_FULL);
        if (!seed.Open(db, wxString()))
            return ::testing::AssertionFailure() << "cannot open " << db.utf8_string();
        DuplicateList none(0, &seed);
        // Oldest first in the list: row i is case i.
        for (const Case* c = std::begin(cases); c != std::end(cases); ++c) {
            MCContentData clip;
            if (!c->text.empty())
                clip.AddTextFormat(c->text);
            if (c->picture) {
                const std::vector<std::uint8_t> px(size_t(60) * 40 * 3, 200);
                const std::vector<std::uint8_t> png = testsupport::EncodePng(60, 40, px, PNG_FORMAT_RGB);
                clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(kFormatPng), png.data(), png.size()));
            }
            clip.appname = "editor";
            clip.DetermineType();
            clip.MakeDescription();
            if (seed.AddNewLogEntry(clip, &none, false) <= 0)
                return ::testing::AssertionFailure() << "cannot store " << c->name;
        }
        return ::testing::AssertionSuccess();
    });
    auto* history = ShowTab(0);
    auto* snippets = static_cast<SNFrame*>(frame->AllTabs()[1]);
    SNTreeCtrl* tree = snippets->GetSnTree();
    const auto popup = [&]() -> PreviewTip* { return frame->Preview().Popup(); };
    wxTreeItemId row = history->GetTree()->GetFirstVisibleItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(row.IsOk());
        ShowTab(0);
        FocusList(history);
        history->GetTree()->UnselectAll();
        history->GetTree()->SelectItem(row);
        history->GetTree()->SetFocusedItem(row);
        const wxString title = history->GetTree()->GetItemText(row);
        row = history->GetTree()->GetNextVisible(row);
        // Create snippet > Clip, as from the list's menu.
        wxCommandEvent make(wxEVT_MENU, historycmd::SnippetClip);
        make.SetEventObject(history);
        history->GetEventHandler()->ProcessEvent(make);
        SNEditorFrame* editor = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* e = dynamic_cast<SNEditorFrame*>(w); e && e->IsShownOnScreen() && e->IsActive())
                    editor = e;
            return editor != nullptr;
        })) << "no editor came up for the new snippet";
        const wxTreeItemId made = tree->GetSelection();
        ASSERT_TRUE(made.IsOk());
        ASSERT_EQ(tree->GetMyItemData(made)->type, SNT_CLIP);
        const int64_t id = tree->GetMyItemData(made)->id;
        ASSERT_TRUE(PumpUntil([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && wxGetTopLevelParent(focus) == editor && editor->IsActive();
        }));
        // Saved with Ctrl+Enter: the keyboard comes back to the list at it.
        ASSERT_TRUE(platform::input::SendKeyDown(vk::Control));
        ASSERT_TRUE(platform::input::SendKeyPress(vk::Return));
        ASSERT_TRUE(platform::input::SendKeyUp(vk::Control));
        ASSERT_TRUE(PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return snippets->FindEditor(id) == nullptr;
        })) << "the editor did not close";
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tree && frame->IsActive(); }));
        ASSERT_EQ(tree->GetFocusedItem(), made);

        const auto shows = [&] {
            return popup() && popup()->IsShownOnScreen() && popup()->Layout().shownHeader == tree->GetItemText(made);
        };
        const auto check = [&](const char* how) {
            SCOPED_TRACE(how);
            const PreviewMeasure& m = popup()->Layout().measure;
            wxString body;
            for (const wxString& line : m.lines)
                body << line << "\n";
            if (!c.text.empty()) {
                EXPECT_TRUE(body.Contains(c.text)) << "the text is not shown: \"" << body << "\"";
            }
            EXPECT_EQ(m.image.width > 0 && m.image.height > 0, c.picture)
                << "picture " << m.image.width << " x " << m.image.height;
            EXPECT_EQ(popup()->Layout().shownHeader, title);
        };
        // Asked for from the keyboard.
        ASSERT_TRUE(platform::input::SendKeyDown(vk::Control));
        ASSERT_TRUE(platform::input::SendKeyPress(vk::Right));
        ASSERT_TRUE(platform::input::SendKeyUp(vk::Control));
        ASSERT_TRUE(PumpUntil(shows)) << "no preview of the new snippet";
        check("Ctrl+Right");
        if (c.picture && !c.text.empty()) {
            ASSERT_TRUE(testsupport::WaitPainted(popup()));
            kittest::Capture(kittest::ScreenRectOf(popup())).Save("clip-snippet-preview-light");
        }
        // Away to the row above and back: the preview follows the selection.
        ASSERT_TRUE(platform::input::SendKeyPress(vk::Up));
        ASSERT_TRUE(PumpUntil([&] { return tree->GetFocusedItem() != made; }));
        ASSERT_TRUE(PumpUntil([&] { return !shows(); })) << "the preview stayed on the snippet";
        ASSERT_TRUE(platform::input::SendKeyPress(vk::Down));
        ASSERT_TRUE(PumpUntil([&] { return tree->GetFocusedItem() == made; }));
        ASSERT_TRUE(PumpUntil(shows)) << "no preview when the snippet was selected again";
        check("selected");
        frame->HidePreview();
    }
}
