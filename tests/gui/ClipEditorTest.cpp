// The clip editor on a real history: one view per clip type (damaged
// pictures, file lists and unterminated text included), saving text, plain
// text and titles back, one editor per clip, and an editor whose clip was
// deleted or moved meanwhile refusing to save. Pictures of every view.

#include "core/clips/ClipData.h"
#include "core/clips/ClipFormats.h"
#include "core/history/DuplicateList.h"
#include "core/options/LiveOptions.h"
#include "core/history/MyDataProvider.h"
#include "gui/FocusWindow.h"
#include "gui/KitShots.h"
#include "history/CHFrame.h"
#include "history/CHTreeCtrl.h"
#include "gui/ThemedConfigTest.h"
#include "kit/MyRTFCtrl.h"
#include "support/EventWait.h"
#include "support/PngData.h"
#include "tools/EditClipDlg.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <map>

using namespace std::chrono_literals;
using testsupport::PumpUntil;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the n lowest bytes of v, lowest first. The default suits 32-bit header fields and n = 2
// the 16-bit ones; the vector must already reach at + n.
void PutLe(Bytes& b, size_t at, uint32_t v, int n = 4)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A bitmap information header and what follows it.
Bytes Dib(int32_t w, int32_t h, uint16_t bits, uint32_t colours, size_t payload, uint32_t compression = 0)
{
    // The payload size is independent of the dimensions, which lets a caller describe more pixels,
    // palette entries or masks than really follow. The filler 0x7F also lands in the header fields
    // not set below.
    Bytes b(40 + payload, 0x7F);
    PutLe(b, 0, 40);
    PutLe(b, 4, uint32_t(w));
    PutLe(b, 8, uint32_t(h));
    PutLe(b, 12, 1, 2);
    PutLe(b, 14, bits, 2);
    PutLe(b, 16, compression);
    // The image size must be cleared explicitly, or the filler would claim 0x7F7F7F7F bytes. Zero
    // is allowed for uncompressed bitmaps.
    PutLe(b, 20, 0);
    PutLe(b, 32, colours);
    return b;
}

// Emits each UTF-16 unit low byte first. Without the two closing zero bytes, a reader has only the
// size of the format to tell it where the text ends.
Bytes Utf16(const std::u16string& s, bool terminate)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    if (terminate)
        b.insert(b.end(), {0, 0});
    return b;
}

// Builds a 20-byte DROPFILES header followed by a single name. The first field says where the
// names start, so 20 is right behind the header, and the flag at 16 marks them as wide characters.
// The name has its own terminator and one more zero unit ends the list.
Bytes DropFiles(const std::u16string& name, uint32_t offset)
{
    Bytes b(20, 0);
    PutLe(b, 0, offset);
    PutLe(b, 16, 1);
    const Bytes n = Utf16(name, true);
    b.insert(b.end(), n.begin(), n.end());
    b.insert(b.end(), {0, 0});
    return b;
}

std::string Png(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Red rises from left to right so that the picture shows its width: at w = 64, column 32
        // gets 40 + 32 * 200 / 64 = 140. The value stays below 240 and so fits a byte.
        pixels[i] = uint8_t(40 + (i / 4) % w * 200 / w);
        pixels[i + 1] = 0x90;
        pixels[i + 2] = 0xE0;
        pixels[i + 3] = 0xFF;
    }
    const auto png = testsupport::EncodePng(w, h, pixels);
    return std::string(png.begin(), png.end());
}

// Prepares a clip without formats; the caller adds those that suit the type. The description is
// set before MakeTitle runs, so that the title can be made from it.
MCContentData Clip(int type, const wxString& description)
{
    MCContentData c;
    c.type = type;
    c.description = description;
    c.MakeTitle();
    c.appname = "writer";
    c.created = wxDateTime::Now();
    return c;
}

void Add(MCContentData& c, uint32_t id, const Bytes& bytes)
{
    c.AddFormat(std::make_shared<MCFormatData>(id, bytes.data(), bytes.size()));
}

// Takes formats known by name, looking up the id first; the overload above takes ids such as
// CF_DIB directly.
void Add(MCContentData& c, const wxString& name, const std::string& bytes)
{
    c.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName(name), bytes.data(), bytes.size()));
}

// Gives each test its own provider on a clip database, a shown frame that the editors belong to,
// and links that record what an editor reports back. The test parameter selects the theme, false
// for light and true for dark.
class ClipEditor : public ThemedConfigTest
{
protected:
    void SetUp() override
    {
        ThemedConfigTest::SetUp();
        // The options are registered before the provider opens and before an editor exists, and
        // stay registered until both are done with.
        SetLiveOptions(&m_live);
        ASSERT_TRUE(provider.Open(wxString::FromUTF8(m_dir.File("clips.db")), wxString()));
        frame = new wxFrame(nullptr, wxID_ANY, "History", wxPoint(20, 20), wxSize(200, 150));
        frame->Show();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
        links.tab = frame;
        links.provider = [this] { return &provider; };
        // These two callbacks stand in for the history list: they note the new title or type by
        // clip id, so a test can check that the editor announced the change.
        links.rowTitleChanged = [this](int id, const wxString& title) { rowTitles[id] = title; };
        links.rowTypeChanged = [this](int id, int type) { rowTypes[id] = type; };
        links.menuStyle = [this] { return int(m_live.ToolbarSettings2); };
    }
    void TearDown() override
    {
        for (EditClipDlg* e : opened)
            if (EditClipDlg::FindOpen(frame, e->GetClipId()) == e)
                e->Destroy();
        // The frame goes before the provider closes, because the links hand editors a pointer to
        // that provider.
        testsupport::DestroyAndWait(frame);
        provider.Close();
        // The registered pointer refers to a member of this fixture, so it must be cleared before
        // the fixture is gone.
        SetLiveOptions(nullptr);
        ThemedConfigTest::TearDown();
    }

    // Returns the id of the new row, by which the tests open the clip and read it back. The
    // duplicate list is built anew on each call, so nothing carries over from the clip stored
    // before.
    int Store(const MCContentData& c)
    {
        DuplicateList none(0, &provider);
        return provider.AddNewLogEntry(c, &none, false);
    }

    // Hands back whatever OpenFor gives, which is null if no editor opened and the existing editor
    // if the clip already has one. Waits until the window is on screen, so keys and captures can
    // follow at once.
    EditClipDlg* Open(int id)
    {
        EditClipDlg* e = EditClipDlg::OpenFor(frame, links, id);
        if (e) {
            // Messages go into a list instead of in front of the user, where they would hold up
            // the test. Every newly opened editor needs this set again.
            e->SetShowError([this](const wxString& m) { errors.push_back(m); });
            opened.push_back(e);
            EXPECT_TRUE(PumpUntil([&] { return e->IsShownOnScreen(); }));
        }
        return e;
    }

    // Destroyed windows go at idle time.
    bool Closed(int id)
    {
        // Idle processing sits inside the condition so that each poll gives pending deletions a
        // chance to run. The lookup goes by clip id and never touches the editor pointer, which
        // may be dangling by then.
        return PumpUntil([&] {
            wxTheApp->ProcessIdle();
            return EditClipDlg::FindOpen(frame, id) == nullptr;
        });
    }

    void Shoot(EditClipDlg* e, const std::string& view)
    {
        // The frame covers x from 20 to 220, so an editor at 240 stands clear of it in the
        // picture.
        e->Move(240, 20);
        e->Raise();
        // The probe is a single pixel 3 in from the right and bottom edges of the client area,
        // where the plain window background is expected.
        const wxPoint corner = e->GetScreenPosition() + wxPoint(e->GetClientSize().x - 3, e->GetClientAreaOrigin().y +
                                                                                              e->GetClientSize().y - 3);
        // Being shown does not mean being painted. Capturing before this pixel has the theme's
        // background could save a half-drawn window.
        ASSERT_TRUE(PumpUntil([&] {
            return kittest::Capture({corner.x, corner.y, 1, 1}).At(corner.x, corner.y) ==
                   GetUiTheme().WindowBackground;
        })) << view << ": not painted in the theme";
        kittest::Capture(kittest::ScreenRectOf(e)).Save("clip-editor-" + view + (GetParam() ? "-dark" : "-light"));
    }

    LiveOptions m_live;
    MyDataProvider provider;
    wxFrame* frame = nullptr;
    ClipEditorLinks links;
    std::vector<EditClipDlg*> opened;
    // Collects messages from all editors of a test, so the count grows over several failed saves.
    std::vector<wxString> errors;
    std::map<int, wxString> rowTitles;
    std::map<int, int> rowTypes;
};

} // namespace

// Stores each clip in the table, opens it and checks that the editor picked the right view, text,
// title and info. A new clip type needs only another entry in the table.
TEST_P(ClipEditor, EveryClipTypeOpensInItsView)
{
    using clipedit::Content;
    struct Case
    {
        const char* view;
        MCContentData clip;
        Content content;
        wxString shownText;  // of the editor or the read-only text
        // For image clips this says whether a bitmap is expected; damaged pictures keep the image
        // view but have none.
        bool picture = false;
        // Cases that only probe unusual data turn this off and leave no picture behind.
        bool shoot = true;
    };
    std::vector<Case> cases;
    {
        MCContentData c = Clip(ClipTypeText, "A plain note\nwith two lines");
        c.AddTextFormat(c.description);
        cases.push_back({"text", c, Content::Plain, "A plain note\nwith two lines"});
    }
    {
        MCContentData c = Clip(ClipTypeRtf, "Bold words");
        c.AddTextFormat("Bold words");
        Add(c, kFormatRtf, "{\\rtf1\\ansi{\\fonttbl\\f0 Sans;}\\f0\\fs24 {\\b Bold} words\\par}");
        cases.push_back({"rtf", c, Content::Rich, "Bold words"});
    }
    {
        // The editor is expected to show the text format in the plain view, not the markup of the
        // HTML format.
        MCContentData c = Clip(ClipTypeHtml, "Linked text");
        c.AddTextFormat("Linked text");
        Add(c, "HTML Format", "<a href=\"https://example.org/\">Linked text</a>");
        cases.push_back({"html", c, Content::Plain, "Linked text"});
    }
    {
        MCContentData c = Clip(ClipTypeImage, "Image 64x48");
        Add(c, "PNG", Png(64, 48));
        cases.push_back({"image", c, Content::Image, "", true});
    }
    {
        MCContentData c = Clip(ClipTypeFiles, "files");
        Add(c, CF_HDROP, DropFiles(u"/home/user/report.txt", 20));
        cases.push_back({"files", c, Content::ReadOnly, "List of copied files:\n\n\n/home/user/report.txt"});
    }
    {
        MCContentData c = Clip(ClipTypeUnknown, "Some data of an unknown kind");
        Add(c, "application/x-thing", std::string("\x01\x02", 2));
        cases.push_back({"unknown", c, Content::ReadOnly, "Some data of an unknown kind"});
    }
    {
        MCContentData c = Clip(ClipTypeText, "no terminator");
        // 13 characters make 26 bytes with no zero unit after them. The full text must still
        // appear, with nothing read beyond the size.
        Add(c, CF_UNICODETEXT, Utf16(u"no terminator", false));
        cases.push_back({"unterminated-text", c, Content::Plain, "no terminator", false, false});
    }
    {
        MCContentData c = Clip(ClipTypeFiles, "files");
        // The whole block is 20 + 22 + 2 + 2 = 46 bytes, so an offset of 5000 points far outside
        // it. The view must show the heading with no names.
        Add(c, CF_HDROP, DropFiles(u"/etc/passwd", 5000));
        cases.push_back({"dropfiles-offset-outside", c, Content::ReadOnly, "List of copied files:\n\n", false, false});
    }
    {
        MCContentData c = Clip(ClipTypeImage, "intact dib");
        // A row of 4 pixels takes 4 * 3 = 12 bytes, already a multiple of four, so 4 * 12 is
        // exactly the pixel data needed. This intact case shows that the damaged ones below fail
        // through their damage.
        Add(c, CF_DIB, Dib(4, 4, 24, 0, 4 * 12));
        cases.push_back({"dib-intact", c, Content::Image, "", true, false});
    }
    // Keeps 30 of the 40 header bytes, while the size field still says 40.
    Bytes headerCut = Dib(4, 4, 24, 0, 0);
    headerCut.resize(30);
    // Each entry promises more than it holds. 100 x 100 pixels at 24 bits need 30000 bytes and get
    // 64; 256 palette entries need 1024 bytes and get 40; compression 3 calls for three 4-byte
    // masks after the header and only 4 bytes follow.
    const std::pair<const char*, Bytes> damaged[] = {
        {"dib-pixels-short", Dib(100, 100, 24, 0, 64)},
        {"dib-palette-outside", Dib(4, 4, 8, 256, 40)},
        {"dib-header-cut", headerCut},
        {"dib-masks-outside", Dib(4, 4, 32, 0, 4, 3)},
    };
    for (const auto& [name, bytes] : damaged) {
        MCContentData c = Clip(ClipTypeImage, name);
        Add(c, CF_DIB, bytes);
        cases.push_back({name, c, Content::Image, "", false, false});
    }

    for (Case& c : cases) {
        const int id = Store(c.clip);
        ASSERT_GT(id, 0) << c.view;
        EditClipDlg* e = Open(id);
        ASSERT_NE(e, nullptr) << c.view;
        EXPECT_EQ(e->GetContent(), c.content) << c.view;
        EXPECT_EQ(e->GetTitleField()->GetValue(), c.clip.title) << c.view;
        switch (c.content) {
        case Content::Plain:
            ASSERT_NE(e->GetPlainEditor(), nullptr) << c.view;
            EXPECT_EQ(e->GetPlainEditor()->GetValue(), c.shownText) << c.view;
            break;
        case Content::Rich:
            ASSERT_NE(e->GetRichEditor(), nullptr) << c.view;
            // The closing paragraph of the RTF can leave a line end behind the words, so trailing
            // white space is trimmed before comparing.
            EXPECT_EQ(e->GetEditorText(false).Trim(), c.shownText) << c.view;
            break;
        case Content::ReadOnly:
            ASSERT_NE(e->GetReadOnlyText(), nullptr) << c.view;
            EXPECT_EQ(e->GetReadOnlyText()->GetValue(), c.shownText) << c.view;
            break;
        case Content::Image:
            ASSERT_NE(e->GetBitmapControl(), nullptr) << c.view;
            EXPECT_EQ(e->GetClipBitmap().IsOk(), c.picture) << c.view;
            break;
        }
        // The line breaks on both sides make the match exact: id 1 must not be found in a line for
        // id 12.
        EXPECT_NE(e->GetInfoField()->GetValue().Find(wxString::Format("\nid: %d\n", id)), wxNOT_FOUND) << c.view;
        // Windows' format names mean nothing to a Linux user.
        EXPECT_EQ(e->GetInfoField()->GetValue().Find("CF_"), wxNOT_FOUND) << c.view;
        if (c.shoot)
            Shoot(e, c.view);
        // The window is destroyed and waited for before the next case, so only one of these
        // editors is open at a time.
        e->Destroy();
        EXPECT_TRUE(Closed(id)) << c.view;
    }
}

TEST_P(ClipEditor, SavingTextTitlesAndPlainText)
{
    // Text with an automatic title: a new text gives a new title.
    MCContentData text = Clip(ClipTypeText, "first words");
    text.AddTextFormat(text.description);
    const int textId = Store(text);
    EditClipDlg* e = Open(textId);
    ASSERT_NE(e, nullptr);
    // Opening the clip again must return the very same window, or two editors could overwrite each
    // other's text.
    EXPECT_EQ(Open(textId), e) << "one editor per clip";
    e->GetPlainEditor()->SetValue("second words");
    ASSERT_TRUE(e->Save());
    EXPECT_TRUE(Closed(textId));
    auto stored = provider.GetMCContentDataFromDB(textId, true);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "second words");
    EXPECT_EQ(stored->description, "second words");
    EXPECT_EQ(GetClipText(*stored), "second words");
    EXPECT_EQ(stored->type, ClipTypeText);
    // The list is told of the new title as well, not just the database.
    EXPECT_EQ(rowTitles[textId], "second words");

    // Blank title: nothing can be saved.
    e = Open(textId);
    e->GetTitleField()->SetValue("   ");
    // Button states are refreshed by update events that normally come at idle time; this sends
    // them now, so the check below sees the state for the blank title.
    e->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(e->FindWindow(EditClipDlg::ID_SAVE)->IsEnabled());
    e->GetTitleField()->SetValue("Typed");
    e->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(e->FindWindow(EditClipDlg::ID_SAVE)->IsEnabled());
    ASSERT_TRUE(e->SaveTitle());
    EXPECT_TRUE(Closed(textId));
    EXPECT_EQ(provider.GetMCContentDataFromDB(textId, false)->title, "Typed");
    // SaveTitle leaves the text alone: the description is still the one from the earlier save.
    EXPECT_EQ(provider.GetMCContentDataFromDB(textId, false)->description, "second words");

    // Rich text saved as plain text loses its rich format.
    MCContentData rich = Clip(ClipTypeRtf, "Bold");
    rich.AddTextFormat("Bold");
    Add(rich, kFormatRtf, "{\\rtf1\\ansi {\\b Bold}\\par}");
    const int richId = Store(rich);
    e = Open(richId);
    ASSERT_NE(e->GetRichEditor(), nullptr);
    ASSERT_TRUE(e->SavePlainText());
    EXPECT_TRUE(Closed(richId));
    stored = provider.GetMCContentDataFromDB(richId, true);
    EXPECT_EQ(stored->type, ClipTypeText);
    // The clip had a text and an RTF format; only the Unicode text may remain, and the type has to
    // follow, both in the database and in the list.
    ASSERT_EQ(stored->formats.size(), 1u);
    EXPECT_EQ(stored->formats[0]->id, CF_UNICODETEXT);
    EXPECT_EQ(rowTypes[richId], ClipTypeText);

    // Save on a picture stores the title only.
    MCContentData image = Clip(ClipTypeImage, "Image");
    Add(image, "PNG", Png(8, 8));
    const int imageId = Store(image);
    e = Open(imageId);
    e->GetTitleField()->SetValue("Holiday");
    ASSERT_TRUE(e->Save());
    EXPECT_TRUE(Closed(imageId));
    stored = provider.GetMCContentDataFromDB(imageId, true);
    EXPECT_EQ(stored->title, "Holiday");
    EXPECT_EQ(stored->type, ClipTypeImage);
    // The picture data must survive a change of title, still as the single PNG format.
    ASSERT_EQ(stored->formats.size(), 1u);
    EXPECT_EQ(stored->formats[0]->name, "PNG");
    EXPECT_TRUE(errors.empty());
}

// Sends real key presses through the window manager, so the focus has to be in the editor's text
// before each one.
TEST_P(ClipEditor, CtrlEnterSavesAndTheWindowManagersCloseAsksBeforeDroppingEdits)
{
    MCContentData text = Clip(ClipTypeText, "words");
    text.AddTextFormat("words");
    const int id = Store(text);
    wxUIActionSimulator sim;
    // The keys go to the multi-line text, where they were line breaks.
    auto focusText = [&](EditClipDlg* e) { return testsupport::FocusInWindow(e, e->GetPlainEditor()); };
    struct Case
    {
        const char* what;
        int key;
    };
    for (const Case& c : {Case{"Ctrl+Enter", WXK_RETURN}, Case{"Ctrl+keypad Enter", WXK_NUMPAD_ENTER}}) {
        SCOPED_TRACE(c.what);
        EditClipDlg* e = Open(id);
        ASSERT_NE(e, nullptr);
        // The name of the key doubles as the text to save, so the stored text proves which key
        // press did the saving.
        e->GetPlainEditor()->SetValue(c.what);
        ASSERT_TRUE(focusText(e));
        sim.Char(c.key, wxMOD_CONTROL);
        // The text after the check is only evaluated if the check fails, and then the editor still
        // exists.
        ASSERT_TRUE(Closed(id)) << e->GetPlainEditor()->GetValue();
        EXPECT_EQ(GetClipText(*provider.GetMCContentDataFromDB(id, true)), c.what);
    }

    // Alt+F4 through the window manager: the user is asked, and may keep
    // the edit.
    EditClipDlg* e = Open(id);
    ASSERT_NE(e, nullptr);
    int asked = 0;
    bool discard = false;
    // The callback replaces the question to the user. It captures discard by reference, so
    // changing the variable later changes the answer without setting the callback again.
    e->SetConfirmDiscard([&] {
        ++asked;
        return discard;
    });
    e->GetPlainEditor()->SetValue("not saved");
    ASSERT_TRUE(focusText(e));
    sim.Char(WXK_F4, wxMOD_ALT);
    ASSERT_TRUE(PumpUntil([&] { return asked == 1; }));
    // The question alone does not show that the editor stayed; pending events get their turn
    // before the lookup, so a late close would be noticed.
    ASSERT_TRUE(testsupport::Settle());
    EXPECT_EQ(EditClipDlg::FindOpen(frame, id), e) << "kept open with the edit";
    EXPECT_EQ(e->GetPlainEditor()->GetValue(), "not saved");
    discard = true;
    ASSERT_TRUE(focusText(e));
    sim.Char(WXK_F4, wxMOD_ALT);
    EXPECT_TRUE(Closed(id));
    EXPECT_EQ(asked, 2);
    // The discarded edit never reached the database, which still holds the text of the second pass
    // of the loop above.
    EXPECT_EQ(GetClipText(*provider.GetMCContentDataFromDB(id, true)), "Ctrl+keypad Enter");

    // Nothing edited: Esc closes without a question.
    e = Open(id);
    // Answering false would keep the editor open, so an unwanted question would fail both the
    // closing check and the count below.
    e->SetConfirmDiscard([&] {
        ++asked;
        return false;
    });
    ASSERT_TRUE(focusText(e));
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(Closed(id));
    EXPECT_EQ(asked, 2);
}

// Checks that a save is refused when the row no longer holds the clip the editor was opened on,
// and that no other clip is overwritten.
TEST_P(ClipEditor, AnEditorWhoseClipWentRefusesToSave)
{
    MCContentData a = Clip(ClipTypeText, "clip a");
    a.AddTextFormat(a.description);
    MCContentData b = Clip(ClipTypeText, "clip b");
    b.AddTextFormat(b.description);
    const int idA = Store(a);
    const int idB = Store(b);

    // Moved: the rows swap their data, so id A now holds clip b.
    EditClipDlg* e = Open(idA);
    e->GetPlainEditor()->SetValue("edited a");
    // Row A still exists after the swap, so looking for the id alone would not be enough; the
    // editor has to notice that the clip behind it is a different one.
    ASSERT_TRUE(provider.SwapClipsData(idA, idB));
    EXPECT_FALSE(e->Save());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].Find("deleted or moved"), wxNOT_FOUND);
    EXPECT_EQ(provider.GetDescriptionById(idA), "clip b") << "the other clip is untouched";
    EXPECT_EQ(provider.GetDescriptionById(idB), "clip a");
    // Saving just the title is refused in the same way and adds the second message.
    EXPECT_FALSE(e->SaveTitle());
    EXPECT_EQ(provider.GetMCContentDataFromDB(idA, false)->title, "clip b");
    EXPECT_EQ(EditClipDlg::FindOpen(frame, idA), e) << "the editor stays, its text can still be copied";
    e->Destroy();
    EXPECT_TRUE(Closed(idA));

    // Deleted.
    e = Open(idB);
    // The row is deleted directly in the database, behind the editor's back. The result 1 confirms
    // that exactly one row went.
    ASSERT_EQ(provider.GetDatabase()->ExecuteUpdate(wxString::Format("DELETE FROM log WHERE id = %d;", idB)), 1);
    e->GetPlainEditor()->SetValue("edited");
    EXPECT_FALSE(e->Save());
    // One message each from Save and SaveTitle on the moved clip, and one from this Save.
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(provider.GetMCContentDataFromDB(idB, false), nullptr);
}

TEST_P(ClipEditor, PicturesAreFittedOrHidden)
{
    MCContentData huge = Clip(ClipTypeImage, "wide");
    // One pixel over the limit in width and only 10 high, so the picture is refused for its width
    // and not for its number of pixels.
    Add(huge, "PNG", Png(8001, 10));
    const int hugeId = Store(huge);
    EditClipDlg* e = Open(hugeId);
    EXPECT_FALSE(e->GetClipBitmap().IsOk()) << "wider than 8000: nothing shown";
    e->Destroy();
    EXPECT_TRUE(Closed(hugeId));

    MCContentData big = Clip(ClipTypeImage, "big");
    Add(big, "PNG", Png(1600, 800));
    const int bigId = Store(big);
    e = Open(bigId);
    ASSERT_TRUE(e->GetClipBitmap().IsOk());
    e->GetActualSizeBox()->SetValue(false);
    // Setting a check box from code sends no event in wxWidgets, so the event a click would cause
    // is sent by hand.
    wxCommandEvent ev(wxEVT_CHECKBOX, EditClipDlg::ID_ACTUAL_SIZE);
    e->GetEventHandler()->ProcessEvent(ev);
    const wxSize shown = e->GetBitmapControl()->GetBitmap().GetSize();
    EXPECT_LT(shown.x, 1600);
    EXPECT_GT(shown.x, 0);
    // The picture is 1600 x 800, a ratio of 2. The tolerance allows for rounding to whole pixels:
    // 601 x 300 would give about 2.003.
    EXPECT_NEAR(double(shown.x) / shown.y, 2.0, 0.05) << "proportions kept";
    // Starts as true so that a missing entry, which leaves the variable unchanged, fails the
    // check.
    bool actual = true;
    m_cfg->Read("/Options/ClipView/ActualSize", &actual);
    EXPECT_FALSE(actual) << "the choice is kept for the next picture";
    Shoot(e, "image-fitted");
    e->Destroy();
    EXPECT_TRUE(Closed(bigId));
}

// Runs the editor from a real history tab, so the tab's own links carry the saved title to its
// list instead of the fixture's recording callbacks.
TEST_P(ClipEditor, HistoryTabOpensOneEditorPerClipAndShowsTheSavedTitle)
{
    MCContentData c = Clip(ClipTypeText, "from the list");
    c.AddTextFormat(c.description);
    const int id = Store(c);
    // The tab takes its settings from this config path, so they are written before it is created.
    // The database path is the one the fixture's provider uses, which is how the tab gets to see
    // the clip stored above.
    m_cfg->Write("/Tab/1/type", 1);
    m_cfg->Write("/Tab/1/DBPath", wxString::FromUTF8(m_dir.File("clips.db")));
    auto* host = new wxFrame(nullptr, wxID_ANY, "Tab", wxPoint(20, 200), wxSize(300, 300));
    auto* tab = new CHFrame(host, "/Tab/1", wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tab, 1, wxEXPAND);
    host->SetSizer(sizer);
    tab->StartWork();
    host->Show();
    const wxTreeItemId row = tab->GetList()->FindItemById(id);
    ASSERT_TRUE(row.IsOk());
    // OpenClipEditor takes no id, so the row is focused first to tell it which clip is meant.
    tab->GetList()->SetFocusedItem(row);
    tab->OpenClipEditor();
    EditClipDlg* e = EditClipDlg::FindOpen(tab, id);
    ASSERT_NE(e, nullptr);
    tab->OpenClipEditor();
    EXPECT_EQ(EditClipDlg::FindOpen(tab, id), e) << "the open editor is brought forward, not doubled";
    e->GetPlainEditor()->SetValue("changed in the editor");
    ASSERT_TRUE(e->Save());
    // This editor belongs to the tab and not to the fixture's frame, so Closed would look under
    // the wrong owner and the wait is written out here.
    EXPECT_TRUE(PumpUntil([&] {
        wxTheApp->ProcessIdle();
        return EditClipDlg::FindOpen(tab, id) == nullptr;
    }));
    EXPECT_EQ(tab->GetList()->GetItemText(tab->GetList()->FindItemById(id)), "changed in the editor");
    host->Destroy();
}

// Each test runs once per theme, and the suffix Light or Dark in its name shows which run failed.
INSTANTIATE_TEST_SUITE_P(Theme, ClipEditor, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });
