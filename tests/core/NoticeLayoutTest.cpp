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

} // namespace
