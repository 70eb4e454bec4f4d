// Clips dragged out of the history list: what a drag carries (all formats of
// one clip, the joined texts of several), filled from a real history store
// through the list's row sink; and a drag onto an X drop target in this
// session that receives the clip's text.

#include "KitShots.h"

#include "core/clips/ClipData.h"
#include "core/history/DuplicateList.h"
#include "core/history/FilterHelper.h"
#include "core/history/MyDataProvider.h"
#include "history/CHTreeCtrl.h"

#include <wx/dnd.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

using namespace kittest;
using namespace std::chrono_literals;

namespace {

// Puts four sample clips into an in-memory history, fills the list from it and checks what leaves
// the list in a drag. Build has to run first in each test, as it creates the store, the list and
// the drop target beside it. The first test asks ClipForDrag directly, without a mouse; the second
// moves the real pointer from the top row to the target, where TextTarget records what arrives.
// Clips are addressed by their store ids, which Row turns into list items.
MCContentData Clip(int type, const wxString& title)
{
    MCContentData clip;
    clip.type = type;
    clip.title = title;
    clip.description = title;
    clip.appname = "editor";
    if (type == ClipTypeImage) {
        // Only the presence of the format is checked, so the bytes need not be a real picture. The
        // size leaves out the terminating zero. An image clip gets no text format, which is why it
        // adds nothing to joined texts.
        const char png[] = "\x89PNG\r\n\x1a\n-not-really";
        clip.AddFormat(std::make_shared<MCFormatData>(GetFormatIdFromName("PNG"), png, sizeof png - 1));
    } else {
        clip.AddTextFormat(title);
        if (type == ClipTypeHtml)
            clip.AddBytesFormat("<b>bold</b>", GetFormatIdFromName("HTML Format"));
    }
    return clip;
}

class TextTarget : public wxTextDropTarget
{
public:
    bool OnDropText(wxCoord, wxCoord, const wxString& text) override
    {
        // Keeps every drop rather than the last, so a text delivered twice would show.
        dropped.push_back(text);
        return true;
    }
    std::vector<wxString> dropped;
};

class HistoryDrag : public KitTest
{
protected:
    void Build()
    {
        ASSERT_TRUE(provider.Open(":memory:", wxString()));
        // Oldest first into the store: ids 1..4.
        DuplicateList dup{0, nullptr};
        // The order of insertion fixes the ids the tests rely on: 1 first text, 2 picture, 3
        // second text, 4 third text.
        for (const MCContentData& c : {Clip(ClipTypeText, "first text"), Clip(ClipTypeImage, "picture"),
                                       Clip(ClipTypeHtml, "second text"), Clip(ClipTypeText, "third text")})
            ASSERT_GT(provider.AddNewLogEntry(c, &dup, false), 0);
        MakeFrame(wxSize(520, 300), "History drag");
        auto* panel = new wxPanel(frame);
        list = new CHTreeCtrl(panel, 11002);
        list->SetDragDataProvider(&provider);
        ASSERT_TRUE(provider.FillTree(*list, std::make_shared<FilterHelper>(), 0));
        target = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(200, 200));
        target->SetBackgroundColour(*wxWHITE);
        drop = new TextTarget;
        // The panel takes ownership of the drop target, so `drop` is valid only as long as the
        // panel lives.
        target->SetDropTarget(drop);
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(list, 1, wxEXPAND);
        sizer->Add(target, 0, wxEXPAND | wxLEFT, 20);
        panel->SetSizer(sizer);
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(panel, 1, wxEXPAND);
        frame->SetSizer(top);
        frame->Layout();
        ShowFrame();
    }
    wxTreeItemId Row(int id) { return list->FindItemById(id); }

    MyDataProvider provider;
    CHTreeCtrl* list = nullptr;
    wxPanel* target = nullptr;
    TextTarget* drop = nullptr;
};

TEST_P(HistoryDrag, OneRowCarriesAllFormatsSeveralCarryTheirJoinedTexts)
{
    Build();
    ASSERT_EQ(list->GetChildrenCount(list->GetRootItem(), false), 4u);
    EXPECT_EQ(list->GetMyItemId(list->GetNewestItem()), 4);

    list->SelectItem(Row(3));
    auto one = list->ClipForDrag(provider, Row(3));
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->HasFormat(CF_UNICODETEXT));
    EXPECT_TRUE(one->HasFormat(GetFormatIdFromName("HTML Format")));

    // Adds to the selection instead of replacing it, so rows 3 and 2 are now both selected. With
    // several rows only text is carried: the picture drops out, and so does the HTML format of row
    // 3.
    list->SelectItem(Row(2));
    auto picture = list->ClipForDrag(provider, Row(2));
    ASSERT_TRUE(picture) << "two rows: one text and a picture";
    EXPECT_EQ(picture->formats.size(), 1u);
    EXPECT_EQ(GetClipText(*picture), "second text");

    list->SelectItem(Row(1));
    auto joined = list->ClipForDrag(provider, Row(1));
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->formats.size(), 1u);
    // Rows 3, 2 and 1 are selected; the two texts are joined by an empty line, the newer one
    // first.
    EXPECT_EQ(GetClipText(*joined), "second text\r\n\r\nfirst text") << "list order, the picture left out";

    // Without this the picture would still be one of three selected rows and its own format would
    // not be carried.
    list->UnselectAll();
    list->SelectItem(Row(2));
    auto image = list->ClipForDrag(provider, Row(2));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->HasFormat(GetFormatIdFromName("PNG")));
}

TEST_P(HistoryDrag, DragDeliversTheTextToAnXDropTarget)
{
    Build();
    wxUIActionSimulator sim;
    // Half a row height down is the middle of the top row.
    const int rowY = list->GetRowHeight() / 2; // the newest row: "third text"
    wxPoint start, end;
    // The window manager may still be placing the frame: follow it until the row is hovered.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        start = list->ClientToScreen(wxPoint(80, rowY));
        end = target->ClientToScreen(wxPoint(100, 100));
        sim.MouseMove(start);
        return list->GetHoveredRow().y == 0;
    }));
    bool dragging = false, over = false;
    ListHost host;
    // The test takes these two calls from the list as its signs that the drag has begun and that
    // it is over; DragWithMouse waits on the flags.
    host.hidePreview = [&] { dragging = true; };
    host.updateShortcutLabelsState = [&] { over = true; };
    list->SetOwnListHost(host);
    EXPECT_TRUE(testsupport::DragWithMouse(start, end, [&] { return dragging; }, [&] { return over; }));
    // The text may arrive after the button is released, so wait for it before checking that it
    // came exactly once.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !drop->dropped.empty(); }));
    ASSERT_EQ(drop->dropped.size(), 1u);
    EXPECT_EQ(drop->dropped[0], "third text");
}

// One theme at scale 1.0, as neither test looks at colours.
INSTANTIATE_TEST_SUITE_P(Light, HistoryDrag, ::testing::Values(ThemeScale{false, 1.0}), ParamName);

} // namespace
