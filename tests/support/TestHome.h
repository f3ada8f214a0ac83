#pragma once

#include "support/TempHome.h"

namespace vigilex::test {

// The temporary home of the console's and the app's tests: HOME, the XDG folders and the program's path
// overrides point into a fresh folder. Nothing process-wide is kept in it: every test builds its user
// defaults from its own harness.
using TestHome = TempHome;

// A GoogleTest fixture that gives every test its own TestHome.
class HomeTest : public ::testing::Test
{
protected:
    TestHome home;
};

} // namespace vigilex::test
