// The export wizard on a real history file: the page rules, the name that
// follows the export type, the check of the second page, a run of separate
// files on the worker with its result text, a hostile name that stays in
// the folder, and pictures of the three pages in both themes.

#include "gui/MessageBoxWatch.h"
#include "core/history/DuplicateList.h"
#include "core/history/MyDataProvider.h"
#include "db/HistoryTestUtil.h"
#include "gui/KitShots.h"
#include "gui/ThemedConfigTest.h"
#include "support/EventWait.h"
#include "support/FifoRescue.h"
#include "tools/ExportWizard.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <iterator>

using testsupport::PumpUntil;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExportWizardTest : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(m_dir.File("history.db")), wxString()));
        DuplicateList none(0, &provider);
        for (const char* text : {"first clip", "second: clip?", "third"}) {
            const int id = provider.AddNewLogEntry(historytest::TextClip(text), &none, false);
            ASSERT_GT(id, 0);
            rows.push_back({id, 1, wxString::FromUTF8(text)});
        }
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(10, 10), wxSize(200, 150));
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        wizard = new ExportWizard(frame, &provider, rows);
        programMessageBox = wizard->MessageBoxHook();
        wizard->SetMessageBox([this](const wxString& m) { messages.push_back(m); });
    }
    void TearDown() override
    {
        testsupport::DestroyAndWait(wizard);
        testsupport::DestroyAndWait(frame);
        provider.Close();
        ThemedConfigTest::TearDown();
    }

    void Shoot(const std::string& name)
    {
        wizard->Raise();
        // Buttons enabled again at the end of the work repaint on their own.
        ASSERT_TRUE(testsupport::Settle());
        ASSERT_TRUE(testsupport::WaitPainted(wizard));
        kittest::Capture(kittest::ScreenRectOf(wizard)).Save("export-wizard-" + name + (GetParam() ? "-dark" : "-light"));
    }

    MyDataProvider provider;
    std::vector<exportfiles::Row> rows;
    wxFrame* frame = nullptr;
    ExportWizard* wizard = nullptr;
    std::vector<wxString> messages;
    std::function<void(const wxString&)> programMessageBox;
};

TEST_P(ExportWizardTest, PagesRunAndResult)
{
    wizard->ShowPage(wizard->GetTypePage());
    wizard->Show();
    // Single file: no pictures, the format box off.
    EXPECT_FALSE(wizard->GetImagesBox()->IsEnabled());
    EXPECT_FALSE(wizard->GetFormatChoice()->IsEnabled());
    Shoot("type");

    wizard->LeaveTypePage();
    EXPECT_EQ(wizard->ExportType(), 1);
    EXPECT_FALSE(wizard->ChosenKinds().images);
    wizard->ShowPage(wizard->GetPathPage());
    EXPECT_TRUE(wizard->GetNameField()->GetValue().StartsWith("KestrivonExport-"));
    EXPECT_TRUE(wizard->GetNameField()->GetValue().EndsWith(".txt"));
    wizard->GetFolderField()->SetValue(wxString::FromUTF8(m_dir.Path()));
    Shoot("path");
    // No folder: the message, and the page stays.
    wizard->GetFolderField()->SetValue(wxEmptyString);
    EXPECT_FALSE(wizard->LeavePathPage());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Specify a folder and a file name.");

    // Separate files: the name is made again without ".txt".
    wizard->ShowPage(wizard->GetTypePage(), false);
    wizard->GetSeparateRadio()->SetValue(true);
    wxCommandEvent radio(wxEVT_RADIOBUTTON, wizard->GetSeparateRadio()->GetId());
    radio.SetEventObject(wizard->GetSeparateRadio());
    wizard->GetSeparateRadio()->GetEventHandler()->ProcessEvent(radio);
    EXPECT_TRUE(wizard->GetImagesBox()->IsEnabled());
    wizard->GetFormatChoice()->SetSelection(1);
    wizard->LeaveTypePage();
    EXPECT_EQ(wizard->ExportType(), 2);
    EXPECT_EQ(wizard->ImageExtension(), ".bmp");
    wizard->ShowPage(wizard->GetPathPage());
    EXPECT_FALSE(wizard->GetNameField()->GetValue().EndsWith(".txt"));

    const std::string folder = m_dir.File("out");
    wizard->GetFolderField()->SetValue(wxString::FromUTF8(folder));
    wizard->GetNameField()->SetValue("../escape");
    ASSERT_TRUE(wizard->LeavePathPage());
    wizard->ShowPage(wizard->GetFinishPage());
    ASSERT_TRUE(PumpUntil([&] { return !wizard->IsExporting(); }));
    ASSERT_TRUE(wizard->FindWindow(wxID_BACKWARD));
    // Completed: Back would only run it again.
    EXPECT_FALSE(wizard->FindWindow(wxID_BACKWARD)->IsEnabled());
    EXPECT_TRUE(wizard->FindWindow(wxID_FORWARD)->IsEnabled());
    Shoot("finish");

    // "../escape" became one plain name inside the folder.
    EXPECT_EQ(wizard->OutputPath(), wxString::FromUTF8(folder + "/...escape"));
    const std::string sub = folder + "/...escape/";
    EXPECT_EQ(ReadAll(sub + std::to_string(rows[1].id) + ".second_ clip_.txt"), "second: clip?\r\n\r\n");
    EXPECT_EQ(wizard->LastReport().exported, 3);
    EXPECT_TRUE(wizard->GetResultText()->GetLabel().StartsWith("3 of 3 clips were exported to:"))
        << wizard->GetResultText()->GetLabel();
    EXPECT_EQ(wxConfigBase::Get()->Read("/Options/Export/Folder", wxString()), wxString::FromUTF8(folder));
}

// The name the path page proposes is the name the export writes: the
// clock's colons are shown as the dots they become.
TEST_P(ExportWizardTest, TheProposedNameIsTheNameWritten)
{
    wizard->Show();
    const struct
    {
        const char* what;
        bool separate;
    } kinds[] = {{"one file", false}, {"one file per clip", true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        wizard->ShowPage(wizard->GetTypePage(), false);
        wxRadioButton* radio = k.separate ? wizard->GetSeparateRadio() : wizard->GetSingleRadio();
        radio->SetValue(true);
        wxCommandEvent chosen(wxEVT_RADIOBUTTON, radio->GetId());
        chosen.SetEventObject(radio);
        radio->GetEventHandler()->ProcessEvent(chosen);
        wizard->LeaveTypePage();
        wizard->ShowPage(wizard->GetPathPage());
        const wxString shown = wizard->GetNameField()->GetValue();
        EXPECT_TRUE(shown.StartsWith("KestrivonExport-")) << shown;
        EXPECT_EQ(shown.find(':'), wxString::npos) << shown;
        const std::string folder = m_dir.File(k.separate ? "separate" : "single");
        ASSERT_TRUE(wxMkdir(wxString::FromUTF8(folder)));
        wizard->GetFolderField()->SetValue(wxString::FromUTF8(folder));
        ASSERT_TRUE(wizard->LeavePathPage());
        wizard->ShowPage(wizard->GetFinishPage());
        ASSERT_TRUE(PumpUntil([&] { return !wizard->IsExporting(); }));
        const wxString written = wxString::FromUTF8(folder) + "/" + shown;
        EXPECT_EQ(wizard->OutputPath(), written);
        EXPECT_TRUE(k.separate ? wxDirExists(written) : wxFileExists(written)) << written;
    }
}

// Every clip's file is a pipe: the run ends at once, each refusal is in
// the result, and the wizard grows until all of it shows.
TEST_P(ExportWizardTest, PipesInTheFolderAreRefusedAndTheWholeResultShows)
{
    EXPECT_TRUE(wizard->HasFlag(wxRESIZE_BORDER));
    const std::string folder = m_dir.File("pipes");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::vector<std::string> names = {".first clip.txt", ".second_ clip_.txt", ".third.txt"};
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(::mkfifo((folder + "/" + std::to_string(rows[i].id) + names[i]).c_str(), 0600), 0);
    wizard->ShowPage(wizard->GetTypePage());
    wizard->Show();
    wizard->GetSeparateRadio()->SetValue(true);
    wizard->LeaveTypePage();
    wizard->ShowPage(wizard->GetPathPage());
    wizard->GetFolderField()->SetValue(wxString::FromUTF8(m_dir.Path()));
    wizard->GetNameField()->SetValue("pipes");
    ASSERT_TRUE(wizard->LeavePathPage());
    testsupport::FifoRescue rescue(folder + "/" + std::to_string(rows[0].id) + names[0], std::chrono::seconds(5));
    wizard->ShowPage(wizard->GetFinishPage());
    ASSERT_TRUE(PumpUntil([&] { return !wizard->IsExporting(); }));
    EXPECT_FALSE(rescue.Finish()) << "the export waited for a reader";

    EXPECT_EQ(wizard->LastReport().exported, 0);
    EXPECT_EQ(wizard->LastReport().failed, 3);
    const wxString result = wizard->GetResultText()->GetLabel();
    EXPECT_EQ(result.Freq('\n') >= 6 && result.Contains("not a regular file"), true) << result;
    // Back stays for choosing another folder.
    EXPECT_TRUE(wizard->FindWindow(wxID_BACKWARD)->IsEnabled());
    ASSERT_TRUE(testsupport::Settle());
    const wxRect text = wizard->GetResultText()->GetScreenRect();
    const wxRect page = wizard->GetFinishPage()->GetScreenRect();
    EXPECT_TRUE(page.Contains(text)) << "result " << text.GetBottom() << " below the page's " << page.GetBottom();
    EXPECT_GE(wizard->GetResultText()->GetSize().y, wizard->GetResultText()->GetBestSize().y);
    Shoot("problems");
}

} // namespace

// The program's own box for a missing folder: captioned, with its icon, and
// beside the wizard rather than over the field it talks about.
TEST_P(ExportWizardTest, AMissingFolderIsSaidBesideTheWizard)
{
    wizard->SetMessageBox(programMessageBox);
    wizard->ShowPage(wizard->GetTypePage());
    wizard->Show();
    wizard->LeaveTypePage();
    wizard->ShowPage(wizard->GetPathPage());
    ASSERT_TRUE(testsupport::WaitPainted(wizard));
    wizard->GetFolderField()->SetValue(wxEmptyString);
    kittest::BoxWatch watch(std::string("export-wizard-no-folder-") + (GetParam() ? "dark" : "light"), wxID_OK);
    EXPECT_FALSE(wizard->LeavePathPage());
    EXPECT_EQ(watch.seen.title, "Message");
    EXPECT_TRUE(watch.seen.icon);
    EXPECT_EQ(watch.seen.darkBackground, GetParam());
    EXPECT_FALSE(watch.seen.rect.IsEmpty());
    EXPECT_FALSE(watch.seen.rect.Intersects(wizard->GetScreenRect()));
}

INSTANTIATE_TEST_SUITE_P(Theme, ExportWizardTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });
