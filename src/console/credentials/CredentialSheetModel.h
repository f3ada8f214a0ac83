#pragma once

#include "credentials/CredentialManager.h"
#include "credentials/CredentialSet.h"

#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace vigilex {

// State and rules of the credential sheet, without widgets: the name, the selected pipeline tab, the
// six fields, the location check, the per-tab test statuses, and the set that Save builds.
class CredentialSheetModel
{
public:
    struct Tab
    {
        int number;
        QString title;
        QString pipelineId;
    };
    // The three tabs, in order: 0 "KX5 (Watermark)", 1 "KX5-2 (Download)", 2 "KX5-3 (Alternate)".
    static const std::array<Tab, 3> &tabs();

    // The status of a connection test of one tab. A tab without a status is idle.
    struct TestStatus
    {
        enum class State { failed, idle, testing, passed };
        State state = State::idle;
        QString failureText;
        bool operator==(const TestStatus &) const = default;
    };

    // What one Test press sends.
    struct TestRequest
    {
        int tab = 0;
        QString account;
        QString location;
    };

    // Loads the set's name and fields when editing; the first tab is selected either way.
    explicit CredentialSheetModel(std::optional<morvane::CredentialSet> existing = std::nullopt);

    const std::optional<morvane::CredentialSet> &existing() const { return m_existing; }
    // "Add Credential Set" or "Edit Credential Set".
    QString title() const;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab) { m_selectedTab = tab; }
    // The tab whose fields show: any number other than 1 or 2 counts as 0.
    int effectiveTab() const;

    QString account(int tab) const;
    QString location(int tab) const;
    void setAccount(int tab, const QString &account);
    void setLocation(int tab, const QString &location);
    // The selected tab's fields.
    QString selectedAccount() const { return account(effectiveTab()); }
    QString selectedLocation() const { return location(effectiveTab()); }
    void setSelectedAccount(const QString &account) { setAccount(effectiveTab(), account); }
    void setSelectedLocation(const QString &location) { setLocation(effectiveTab(), location); }

    // Advice on a location code as typed: nothing for an empty or good code, "Must be 8 characters" when
    // the code without hyphens does not count 8 characters, "Letters, numbers, hyphens only" otherwise when
    // it holds anything but ASCII letters, digits and hyphens.
    static std::optional<QString> locationMessage(const QString &location);
    std::optional<QString> selectedLocationMessage() const { return locationMessage(selectedLocation()); }

    // Save needs a name (blanks count); Test needs both fields of the selected tab.
    bool canSave() const { return !m_name.isEmpty(); }
    bool canTest() const { return !selectedAccount().isEmpty() && !selectedLocation().isEmpty(); }

    TestStatus testStatus(int tab) const;
    TestStatus selectedTestStatus() const { return testStatus(effectiveTab()); }
    // Takes the selected tab's fields as they are now and marks that tab as testing.
    TestRequest beginTest();
    // Writes a finished test's result to the tab it was started from.
    void finishTest(int tab, const morvane::CredentialManager::TestResult &result);

    // The set Save hands over: locations normalised (an invalid one is dropped), accounts as typed (empty
    // ones absent), no store number, date or read time; the pipeline of the edited set, or for a new set
    // the first configured pipeline ("kx5" when none).
    morvane::CredentialSet buildSet() const;

private:
    static int clampTab(int tab) { return (tab == 1 || tab == 2) ? tab : 0; }

    std::optional<morvane::CredentialSet> m_existing;
    QString m_name;
    int m_selectedTab = 0;
    std::array<QString, 3> m_accounts;
    std::array<QString, 3> m_locations;
    QMap<int, TestStatus> m_testStatus;
};

} // namespace vigilex
