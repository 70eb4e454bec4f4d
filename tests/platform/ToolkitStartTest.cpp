// The toolkit's start settings: GL kept out unless the user chose, and
// nothing left behind for the programs this one starts.

#include "platform/ToolkitStart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

} // namespace

TEST(ToolkitStart, GlIsKeptOutForTheStartOnlyAndTheUsersChoiceStays)
{
    unsetenv("GDK_GL");
    platform::PrepareToolkitStart();
    EXPECT_EQ(Env("GDK_GL"), "disable");
    platform::ToolkitStarted();
    EXPECT_EQ(Env("GDK_GL"), "<unset>");

    setenv("GDK_GL", "always", 1);
    platform::PrepareToolkitStart();
    EXPECT_EQ(Env("GDK_GL"), "always");
    platform::ToolkitStarted();
    EXPECT_EQ(Env("GDK_GL"), "always");
    unsetenv("GDK_GL");
}
