/*
 * Holds the sheet's values and rules apart from any widget: three fixed tabs, per-tab account and
 * location text, per-tab test statuses keyed by tab number, and the check and assembly of the set.
 * Every tab index from callers goes through clampTab before it touches the arrays, so an
 * out-of-range number reads and writes tab 0. A test moves a tab's status from idle to testing in
 * beginTest and to passed or failed in finishTest, and buildSet turns the typed text into a
 * CredentialSet.
 */
#include "console/credentials/CredentialSheetModel.h"

#include <QRegularExpression>

namespace vigilex {

namespace {
// Turns typed text into an absent field when it is empty, so an account left blank is not stored
// as empty text.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

const std::array<CredentialSheetModel::Tab, 3> &CredentialSheetModel::tabs()
{
    // Tab numbers equal their array positions, which are also the indices into m_accounts and
    // m_locations and the keys of m_testStatus.
    static const std::array<Tab, 3> all{{
        {0, QStringLiteral("KX5 (Watermark)"), QString::fromLatin1(morvane::kPipelineKX5)},
        {1, QStringLiteral("KX5-2 (Download)"), QString::fromLatin1(morvane::kPipelineKX52)},
        {2, QStringLiteral("KX5-3 (Alternate)"), QString::fromLatin1(morvane::kPipelineKX53)},
    }};
    return all;
}

CredentialSheetModel::CredentialSheetModel(std::optional<morvane::CredentialSet> existing)
    : m_existing(std::move(existing))
{
    // For a new set, the name and all six fields stay empty text.
    if (m_existing) {
        m_name = m_existing->name;
        m_accounts = {m_existing->kx5Account.value_or(QString()), m_existing->kx52Account.value_or(QString()),
                      m_existing->kx53Account.value_or(QString())};
        m_locations = {m_existing->kx5Location.value_or(QString()), m_existing->kx52Location.value_or(QString()),
                       m_existing->kx53Location.value_or(QString())};
    }
}

QString CredentialSheetModel::title() const
{
    return m_existing ? QStringLiteral("Edit Credential Set") : QStringLiteral("Add Credential Set");
}

int CredentialSheetModel::effectiveTab() const
{
    return clampTab(m_selectedTab);
}

QString CredentialSheetModel::account(int tab) const
{
    return m_accounts[static_cast<size_t>(clampTab(tab))];
}

QString CredentialSheetModel::location(int tab) const
{
    return m_locations[static_cast<size_t>(clampTab(tab))];
}

void CredentialSheetModel::setAccount(int tab, const QString &account)
{
    m_accounts[static_cast<size_t>(clampTab(tab))] = account;
}

void CredentialSheetModel::setLocation(int tab, const QString &location)
{
    m_locations[static_cast<size_t>(clampTab(tab))] = location;
}

std::optional<QString> CredentialSheetModel::locationMessage(const QString &location)
{
    if (location.isEmpty()) {
        return std::nullopt;
    }
    // Hyphens are dropped only for the length count; the character check runs on the text as
    // typed. "AB-12-CD-34" counts 8 and passes. "ABC" gets the length message. "AB12CD3!" counts 8
    // and gets the character message. A code with both problems gets the length message, because
    // that check comes first.
    QString withoutHyphens = location;
    withoutHyphens.remove(QLatin1Char('-'));
    // Counted as the credentials file parser counts: characters as the user sees them.
    if (morvane::CredentialManager::characterCount(withoutHyphens) != 8) {
        return QStringLiteral("Must be 8 characters");
    }
    static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z0-9-]+$"));
    if (!allowed.match(location).hasMatch()) {
        return QStringLiteral("Letters, numbers, hyphens only");
    }
    return std::nullopt;
}

CredentialSheetModel::TestStatus CredentialSheetModel::testStatus(int tab) const
{
    // A tab never tested has no map entry and gets the default, idle status.
    return m_testStatus.value(tab, TestStatus{});
}

CredentialSheetModel::TestRequest CredentialSheetModel::beginTest()
{
    TestRequest request{effectiveTab(), selectedAccount(), selectedLocation()};
    // Replaces any earlier passed or failed status of the tab and clears its failure text.
    m_testStatus[request.tab] = TestStatus{TestStatus::State::testing, {}};
    return request;
}

void CredentialSheetModel::finishTest(int tab, const morvane::CredentialManager::TestResult &result)
{
    if (result.success) {
        m_testStatus[tab] = TestStatus{TestStatus::State::passed, {}};
    } else {
        // A failed result without an error text shows as "Failed".
        m_testStatus[tab] = TestStatus{TestStatus::State::failed, result.error.value_or(QStringLiteral("Failed"))};
    }
}

morvane::CredentialSet CredentialSheetModel::buildSet() const
{
    // A location that normalizedLocation gives no value for, or turns into empty text, is left
    // absent rather than stored.
    auto normalized = [](const QString &location) -> std::optional<QString> {
        const std::optional<QString> value = morvane::CredentialManager::normalizedLocation(location);
        return (value && !value->isEmpty()) ? value : std::nullopt;
    };
    morvane::CredentialSet set;
    set.name = m_name;
    set.kx5Account = nonEmpty(m_accounts[0]);
    set.kx5Location = normalized(m_locations[0]);
    set.kx52Account = nonEmpty(m_accounts[1]);
    set.kx52Location = normalized(m_locations[1]);
    set.kx53Account = nonEmpty(m_accounts[2]);
    set.kx53Location = normalized(m_locations[2]);
    set.selectedPipeline = QString::fromLatin1(morvane::kPipelineKX5);
    // An edited set keeps its pipeline even if that pipeline is no longer configured. A new set
    // takes the first id configuredPipelineIDs() gives, and keeps the KX5 default when it gives
    // none.
    if (m_existing) {
        set.selectedPipeline = m_existing->selectedPipeline;
    } else if (const QStringList configured = set.configuredPipelineIDs(); !configured.isEmpty()) {
        set.selectedPipeline = configured.first();
    }
    return set;
}

} // namespace vigilex
