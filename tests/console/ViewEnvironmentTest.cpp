#include "console/shell/ViewEnvironment.h"
#include "console/policy/PauseEnforcementView.h"
#include "core/AppLock.h"
#include "core/AppLog.h"
#include "core/KeychainStore.h"
#include "core/UserDefaults.h"
#include "support/TestHome.h"

#include <QPointer>
#include <QUuid>
#include <gtest/gtest.h>

using namespace vigilex;
using Scope = AppLock::LockScope;

namespace {

// Keychain items under a bundle identifier of the test's own, so nothing of the real program is touched.
class ViewEnvironmentTest : public test::HomeTest
{
protected:
    void SetUp() override
    {
        savedIdentifier = AppLog::bundleIdentifier();
        bundle = QStringLiteral("com.example.viewenv-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        AppLog::setBundleIdentifier(bundle);
        // A default lock left by an earlier test goes with the defaults it was made over.
        UserDefaults::resetStandard();
    }
    void TearDown() override
    {
        UserDefaults::resetStandard();
        for (Scope scope : AppLock::allScopes()) {
            KeychainStore(bundle).remove(AppLock::rawValue(scope));
        }
        AppLog::setBundleIdentifier(savedIdentifier);
    }

    QString savedIdentifier;
    QString bundle;
};

} // namespace

TEST_F(ViewEnvironmentTest, AViewOutsideTheHostGetsAWorkingDefaultLockMadeOnFirstUse)
{
    // Set up before first use: the default lock starts as the host's would, policy locked.
    ASSERT_TRUE(
        KeychainStore(bundle).save(AppLock::hashPassword(QStringLiteral("pw")), AppLock::rawValue(Scope::policy)));

    PauseEnforcementView view{ViewEnvironment{}};
    AppLock &lock = view.environment().lock();
    EXPECT_EQ(&ViewEnvironment{}.lock(), &lock); // one instance for every view without a host
    EXPECT_EQ(&AppLockKey::defaultValue(), &lock);
    EXPECT_TRUE(lock.policyLocked());
    EXPECT_FALSE(lock.isLocked());
    EXPECT_FALSE(lock.unlock(Scope::policy, QStringLiteral("wrong")));
    EXPECT_TRUE(lock.unlock(Scope::policy, QStringLiteral("pw")));
    EXPECT_FALSE(lock.policyLocked());

    // An injected lock is used as it is, and is not the default one.
    UserDefaults defaults(home.file(QStringLiteral("host-defaults.json")));
    AppLock hostLock(defaults, QStringLiteral("SERIAL"), KeychainStore(bundle));
    ViewEnvironment hosted;
    hosted.appLock = &hostLock;
    EXPECT_EQ(&hosted.lock(), &hostLock);
    EXPECT_NE(&hosted.lock(), &lock);
}

TEST_F(ViewEnvironmentTest, TheDefaultLockGoesWithTheDefaultsItReads)
{
    QPointer<AppLock> first(&AppLockKey::defaultValue());
    UserDefaults::resetStandard();
    EXPECT_TRUE(first.isNull()); // never left pointing at defaults that are gone
    AppLock &second = ViewEnvironment{}.lock();
    EXPECT_FALSE(second.isLocked());
    EXPECT_EQ(&ViewEnvironment{}.lock(), &second);
}
