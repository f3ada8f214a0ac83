#include "console/kit/PauseDurations.h"
#include "console/policy/PauseEnforcementModel.h"
#include "console/policy/PauseEnforcementView.h"
#include "core/AppLock.h"
#include "core/KeychainStore.h"
#include "support/ChildProbe.h"
#include "support/FakeClock.h"
#include "support/TestHome.h"
#include "support/ViewHarness.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ConsoleTestHelpers.h"

namespace vigilex {
namespace {

using namespace std::chrono_literals;

TEST(PauseDurationsTest, StoredListsAndLabels)
{
    struct Case
    {
        const char *stored;
        QList<qint64> offered;
    };
    const Case cases[] = {
        {"30, 5,abc, 5 ,-10,0,\t90", {5, 30, 90}},
        {"60,120,45", {45, 60, 120}},
        {"", {5, 15, 30, 60}},
        {"0", {5, 15, 30, 60}},
        {"-5", {5, 15, 30, 60}},
        {"x", {5, 15, 30, 60}},
        {",,,", {5, 15, 30, 60}},
        {"+7,07", {7}},
        {"5 0", {5, 15, 30, 60}}, // a blank inside a piece is not trimmed away
        {"10\n,20", {20}},        // line breaks are not trimmed
        {"1.5,2e3,0x10,٣", {5, 15, 30, 60}},
        // Lengths beyond a year are refused, and so is a number beyond 64 bits; a year itself is offered.
        {"525600,525601,9223372036854775807,9223372036854775808,99999999999999999999", {525600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(pause::parsePauseDurations(QString::fromUtf8(c.stored)), c.offered);
    }

    struct Label
    {
        qint64 minutes;
        const char *longLabel;
        const char *shortLabel;
    };
    const Label labels[] = {
        {1, "1 minute", "1m"},  {5, "5 minutes", "5m"},    {59, "59 minutes", "59m"},
        {60, "1 hour", "1h"},   {61, "1h 1m", "61m"},      {90, "1h 30m", "90m"},
        {120, "2 hours", "2h"}, {1500, "25 hours", "25h"}, {525600, "8760 hours", "8760h"},
    };
    for (const Label &l : labels) {
        SCOPED_TRACE(l.minutes);
        EXPECT_EQ(pause::pauseDurationLabel(l.minutes), QString::fromUtf8(l.longLabel));
        EXPECT_EQ(pause::shortPauseDurationLabel(l.minutes), QString::fromUtf8(l.shortLabel));
    }
}

// The gate in a child whose session bus leads nowhere (the Keychain cannot be read): a wrong entry and the
// password both stay refused, the recovery code opens it.
[[maybe_unused]] const bool gateProbeRegistered =
    test::registerProbe(QStringLiteral("pause-gate"), [](const QString &argument) {
        const QStringList parts = argument.split(QLatin1Char('\n'));
        UserDefaults defaults(parts.value(0));
        AppLock lock(defaults, parts.value(2), KeychainStore(parts.value(1)));
        QList<std::optional<qint64>> pauses;
        test::FakeClock clock;
        PauseEnforcementModel model(clock, lock, defaults, [&pauses](std::optional<qint64> minutes) {
            pauses.append(minutes);
            return true;
        });
        QStringList words;
        const auto state = [&] { words << (model.showsGate() ? QStringLiteral("gate") : QStringLiteral("choice")); };
        model.start();
        state();
        for (const QString &entry : {QStringLiteral("secret"), QStringLiteral("wrong"), parts.value(3)}) {
            model.setPassword(entry);
            model.verifyPausePassword();
            words << QString::number(int(model.pause(30)));
            state();
        }
        words << QString::number(pauses.size());
        return words.join(QLatin1Char(' '));
    });

class PauseWindowTest : public test::HomeTest
{
protected:
    void TearDown() override { views.agent.keychain.remove(AppLock::rawValue(AppLock::LockScope::pause)); }

    void setPausePassword(const QString &password)
    {
        ASSERT_TRUE(
            views.agent.keychain.save(AppLock::hashPassword(password), AppLock::rawValue(AppLock::LockScope::pause)));
    }
    template<typename T> T *find(const char *name) { return test::child<T>(view, QString::fromLatin1(name)); }
    bool gateShown() { return find<QWidget>("pauseGate")->isVisible(); }
    bool choiceShown() { return find<QWidget>("pauseChoice")->isVisible(); }
    QString recoveryCode() const
    {
        return AppLock::recoveryCode(AppLock::recoveryCodePrefix(views.agent.defaults), views.agent.context.serial);
    }
    void reopen()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        test::settle();
    }

    test::ViewHarness views{home.path()};
    PauseEnforcementView *view = new PauseEnforcementView(views.environment());
    std::unique_ptr<QWidget> window = test::shownWindow(view);
};

TEST_F(PauseWindowTest, ThePasswordGate)
{
    // No pause password: the lengths are offered at once, from the stored list.
    EXPECT_TRUE(choiceShown());
    EXPECT_FALSE(gateShown());
    QStringList labels;
    for (qint64 minutes : {5, 15, 30, 60}) {
        labels << find<QPushButton>(QStringLiteral("pauseFor%1").arg(minutes).toLatin1().constData())->text();
    }
    EXPECT_EQ(labels, QStringList({"5 minutes", "15 minutes", "30 minutes", "1 hour"}));

    setPausePassword(QStringLiteral("secret"));
    views.agent.defaults.set(pause::durationsKey, QStringLiteral("60, 120,45"));
    struct Case
    {
        const char *entry; // "" with Return; "recovery" for the machine's recovery code
        bool accepted;
    };
    const Case cases[] = {{"", false},       {"wrong", false}, {"secret ", false},
                          {"Secret", false}, {"secret", true}, {"recovery", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // Each showing asks again.
        window->close();
        reopen();
        ASSERT_TRUE(gateShown());
        auto *field = find<QLineEdit>("pausePassword");
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(find<QLabel>("passwordError")->isVisible());
        const QString entry =
            QString::fromUtf8(c.entry) == QLatin1String("recovery") ? recoveryCode() : QString::fromUtf8(c.entry);
        test::retype(field, entry);
        EXPECT_EQ(find<QPushButton>("gateContinue")->isEnabled(), !entry.isEmpty());
        QTest::keyClick(field, Qt::Key_Return);
        test::settle();
        if (c.accepted) {
            EXPECT_TRUE(choiceShown());
            EXPECT_TRUE(view->model().password().isEmpty());
        } else {
            EXPECT_TRUE(gateShown());
            EXPECT_EQ(find<QLabel>("passwordError")->text(), QStringLiteral("Incorrect password."));
            EXPECT_EQ(field->text(), entry) << "the entry stays for another try";
            // Refused entries never pause, whatever asks.
            EXPECT_FALSE(view->model().pause(30));
        }
    }
    EXPECT_FALSE(views.policyEngine.isPaused());

    // Accepted: the stored lengths, ascending; one press pauses and closes the window.
    EXPECT_EQ(view->model().durationLabels(), QStringList({"45 minutes", "1 hour", "2 hours"}));
    QTest::mouseClick(find<QPushButton>("pauseFor120"), Qt::LeftButton);
    EXPECT_TRUE(views.policyEngine.isPaused());
    EXPECT_EQ(views.policyEngine.pauseRemainingText(), QStringLiteral("2h 0m"));
    EXPECT_FALSE(window->isVisible());

    // "Until I resume it" replaces it with a pause without end; "Cancel" changes nothing.
    reopen();
    test::retype(find<QLineEdit>("pausePassword"), QStringLiteral("secret"));
    QTest::mouseClick(find<QPushButton>("gateContinue"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("pauseUntilResumed"), Qt::LeftButton);
    EXPECT_TRUE(views.policyEngine.isPaused());
    EXPECT_EQ(views.policyEngine.pauseRemainingText(), std::nullopt);
    EXPECT_EQ(views.policyEngine.log().last().message, QStringLiteral("Enforcement paused indefinitely"));
    reopen();
    QTest::mouseClick(find<QPushButton>("gateCancel"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(views.policyEngine.log().last().message, QStringLiteral("Enforcement paused indefinitely"));

    // With the Keychain out of reach only the recovery code opens the gate.
    const test::ProbeResult result =
        test::runProbe(QStringLiteral("pause-gate"),
                       QStringList{home.file(QStringLiteral("probe-defaults.json")), views.agent.keychain.prefix(),
                                   views.agent.context.serial, recoveryCode()}
                           .join(QLatin1Char('\n')),
                       test::environmentWithoutSessionBus());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output, QStringLiteral("gate 0 gate 0 gate 1 choice 1"));
}

} // namespace
} // namespace vigilex
