#include "support/TestHome.h"

#include "core/UserDefaults.h"

namespace vigilex::test {

TestHome::TestHome()
{
    UserDefaults::resetStandard();
}

TestHome::~TestHome()
{
    // Before the environment of the home is restored.
    UserDefaults::resetStandard();
}

} // namespace vigilex::test
