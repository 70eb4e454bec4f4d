// A burst of log records told to the user as one notice.

#include "core/shell/LogBurst.h"

#include <gtest/gtest.h>

namespace {

// A notice holds at most three different texts, in order of arrival, one to a line. In the longest
// case a, b and c fill it, d and e are counted as 2 more, and the second a is neither shown nor
// counted.
TEST(LogBurst, RecordsBecomeOneNotice)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<bool, const char*>> records; // error?, text
        const char* expectText;
        bool expectError;
    } cases[] = {
        {"one warning", {{false, "Disk nearly full"}}, "Disk nearly full", false},
        {"surrounding blanks go", {{false, "  padded\n"}}, "padded", false},
        {"an error makes the notice one", {{false, "w"}, {true, "e"}}, "w\ne", true},
        {"repeats are told once", {{true, "same"}, {true, "same"}, {true, "same"}}, "same", true},
        {"beyond three texts only counted",
         {{true, "a"}, {true, "b"}, {true, "c"}, {true, "d"}, {true, "a"}, {true, "e"}},
         "a\nb\nc\nAnd 2 more problems.", true},
        {"one more is singular", {{false, "a"}, {false, "b"}, {false, "c"}, {false, "d"}},
         "a\nb\nc\nAnd 1 more problem.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogBurst burst;
        for (size_t i = 0; i < c.records.size(); ++i)
            EXPECT_EQ(burst.Add(c.records[i].first, c.records[i].second), i == 0) << "only the first starts a burst";
        // Take hands over the notice and empties the burst, so a second Take gives nothing until
        // Add has run again.
        auto notice = burst.Take();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text, c.expectText);
        EXPECT_EQ(notice->error, c.expectError);
        // Taken: the next record starts a new burst, without the old ones.
        EXPECT_FALSE(burst.Take());
        // After a full burst this also proves that the three old texts are gone, or "next" would
        // merely be counted.
        EXPECT_TRUE(burst.Add(false, "next"));
        EXPECT_EQ(burst.Take()->text, "next");
    }
}

} // namespace
