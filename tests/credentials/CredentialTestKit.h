#pragma once

#include "credentials/CredentialManager.h"
#include "credentials/FakeCredentialClock.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTimeZone>

#include <memory>
#include <utility>
#include <vector>

namespace morvane::test {

// A moment in UTC, at noon unless an hour is given.
inline QDateTime utc(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

// The text of a credentials file: the marker and one element per (tag, value).
inline QByteArray credentialsText(std::initializer_list<std::pair<const char *, const char *>> elements)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<credentials>\n";
    for (const auto &[tag, value] : elements) {
        text += QByteArray("  <") + tag + ">" + value + "</" + tag + ">\n";
    }
    text += "</credentials>\n";
    return text;
}

// A complete, valid pipeline "kx5" with the given account.
inline QByteArray simpleCredentials(const char *account = "venue-one", const char *location = "AB-CD-1234")
{
    return credentialsText({{"store_number", "0042"}, {"kx5_account", account}, {"kx5_location", location}});
}

inline void setModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

struct AuditRecord
{
    QString event;
    QString message;
    bool operator==(const AuditRecord &) const = default;
};

inline void PrintTo(const AuditRecord &record, std::ostream *os)
{
    *os << record.event.toStdString() << ": " << record.message.toStdString();
}

// Every test gets a temporary home (Desktop, Documents and the shared folder inside it), a storage file,
// a virtual clock, and managers whose log and audit lines are collected.
class CredentialTest : public vigilex::test::TempHomeTest
{
protected:
    CredentialTest()
        : storage(std::make_shared<JsonFileCredentialStorage>(home.file(QStringLiteral("store/defaults.json"))))
    {
    }

    std::unique_ptr<CredentialManager> makeManager()
    {
        auto manager = std::make_unique<CredentialManager>(storage, clock);
        manager->setLogger([this](const QString &level, const QString &message) {
            logs.append(level + QStringLiteral(": ") + message);
        });
        manager->setAuditLogger([this](const QString &event, const QString &message) {
            audits.push_back({event, message});
        });
        return manager;
    }

    QString desktop(const QString &name = {}) const { return home.file(QStringLiteral("Desktop/") + name); }
    QString documents(const QString &name = {}) const { return home.file(QStringLiteral("Documents/") + name); }
    QString shared(const QString &name = {}) const { return home.file(QStringLiteral("Users/Shared/Morvane/") + name); }
    QString write(const QString &relative, const QByteArray &contents) const
    {
        return home.writeFile(relative, contents);
    }

    QStringList setNames(const CredentialManager &manager) const
    {
        QStringList names;
        for (const CredentialSet &set : manager.currentSets()) {
            names.append(set.name);
        }
        return names;
    }

    std::shared_ptr<JsonFileCredentialStorage> storage;
    FakeCredentialClock clock;
    QStringList logs;
    std::vector<AuditRecord> audits;
};

} // namespace morvane::test
