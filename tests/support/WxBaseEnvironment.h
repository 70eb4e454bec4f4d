#pragma once

// Starts wxBase for a core test program: file configurations, the command
// line parser and process starts need the console application's traits.
// Include it in one test file of a program.

#include <gtest/gtest.h>

#include <wx/init.h>

#include <memory>

namespace testsupport {

class WxBaseEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_init = std::make_unique<wxInitializer>(); }
    void TearDown() override { m_init.reset(); }

private:
    std::unique_ptr<wxInitializer> m_init;
};

inline ::testing::Environment* const kWxBaseEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

} // namespace testsupport
