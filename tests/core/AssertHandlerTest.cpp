/*
 * Checks that the program's assert handler replaces the default one, logs each failing place once
 * and lets execution continue. The tests swap the global wxWidgets handler and put the earlier one
 * back, so later tests are unaffected.
 */
#include "core/history/MyDataProvider.h"
#include "core/shell/AssertHandler.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <string>
#include <vector>

namespace {

// The program's handler for one test; the one before comes back after it.
class ProgramHandler
{
public:
    ProgramHandler() : m_previous(wxSetAssertHandler(&LogFailedAssert)) {}
    ~ProgramHandler() { wxSetAssertHandler(m_previous); }

private:
    wxAssertHandler_t m_previous;
};

void FailsEachTime(int n)
{
    wxFAIL_MSG(wxString::Format("failure number %d", n));
}

TEST(RuntimeAsserts, InstallingReplacesTheDialogHandler)
{
    // Cleared first, so the expectation below can only be met by the install call.
    const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
    InstallRuntimeAssertHandler();
    EXPECT_EQ(wxTheAssertHandler, &LogFailedAssert);
    wxSetAssertHandler(previous);
}

TEST(RuntimeAsserts, OneRecordPerPlaceAndTheProgramGoesOn)
{
    testsupport::LogCapture log;
    ProgramHandler handler;
    for (int i = 1; i <= 3; ++i)
        FailsEachTime(i);
    wxFAIL_MSG("a second place");
    // Three failures from one line and one from another give two records; asserted because the
    // lines below index both.
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.Count("failure number 1"), 1) << log.records[0].text;
    EXPECT_EQ(log.Count("FailsEachTime"), 1) << log.records[0].text;
    EXPECT_EQ(log.Count("a second place"), 1) << log.records[1].text;

    // The store's checks then answer with their failure values.
    MyDataProvider closed;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(closed.ReadOptionsString("tags"), "");
        EXPECT_FALSE(closed.WriteOptionsString("tags", ","));
    }
    // Three rounds, but one record each for the read and the write.
    EXPECT_EQ(log.Count("Database should be opened"), 2);
}

} // namespace
