// The notice strip's lines with a fixed-pitch measurer: blanks, line feeds,
// and words wider than a line broken after a '/' or where the line ends.

#include "core/kit/NoticeLayout.h"

#include <gtest/gtest.h>

namespace {

int Mono(const wxString& s) { return int(s.length()) * 10; }

TEST(NoticeLayout, Wrap)
{
    struct
    {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"Start with the system", 300, {"Start with the system"}},
        {"Start with the system", 100, {"Start with", "the system"}},
        {"one\ntwo\n\nfour", 300, {"one", "two", "", "four"}},
        {"kept as \"/home/u/.local/share/k.cfg\".", 120,
         {"kept as", "\"/home/u/", ".local/", "share/", "k.cfg\"."}},
        {"/abcdefghijklmnop", 100, {"/abcdefghi", "jklmnop"}},
        {"Unbreakablelongword here", 100, {"Unbreakabl", "elongword", "here"}},
        {"xy", 5, {"x", "y"}},
        {"", 100, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const wxString& line : WrapNoticeText(c.text, c.width, Mono))
            got.push_back(line.utf8_string());
        EXPECT_EQ(got, c.lines) << c.text << " at " << c.width;
    }
}

// Above a list the strip never takes more than half the room; what does
// not fit scrolls inside it.
TEST(NoticeLayout, HeightAboveAList)
{
    struct
    {
        int needed, room, least;
        int height;
        bool scrolls;
    } cases[] = {
        {100, 600, 60, 100, false}, // fits in half
        {300, 600, 60, 300, false}, // exactly half
        {301, 600, 60, 300, true},  // one pixel more scrolls
        {560, 560, 60, 280, true},  // the whole tab's worth
        {200, 100, 60, 60, true},   // a short window still shows a few lines
        {50, 100, 60, 50, false},
        {120, 0, 60, 120, false},   // not laid out yet: no room to measure against
    };
    for (const auto& c : cases) {
        const NoticeHeight h = DecideNoticeHeight(c.needed, c.room, c.least);
        EXPECT_EQ(h.height, c.height) << c.needed << " in " << c.room;
        EXPECT_EQ(h.scrolls, c.scrolls) << c.needed << " in " << c.room;
    }
}

} // namespace
