#pragma once

#include "support/TempHome.h"

namespace vigilex::test {

// A TempHome whose folders the program's standard user defaults are reloaded from, at the start and
// again at the end.
class TestHome : public TempHome
{
public:
    TestHome();
    ~TestHome();
};

// A GoogleTest fixture that gives every test its own TestHome.
class HomeTest : public ::testing::Test
{
protected:
    TestHome home;
};

} // namespace vigilex::test
