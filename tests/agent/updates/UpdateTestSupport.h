#pragma once

// Fixtures of the update tests: app bundles and update packages on disk, snapshots of folder trees, and an
// agent with an update service over the dev fleet server on loopback.

#include "agent/updates/UpdateService.h"
#include "core/SecureZip.h"
#include "support/AgentHarness.h"
#include "support/AppFixtures.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ZipFixtures.h"
#include "tools/fleet-dev-server/FleetDevServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>

#include <grp.h>
#include <map>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace vigilex {

inline void PrintTo(const UpdateResult &result, std::ostream *os)
{
    *os << "{" << (result.success ? "true" : "false") << ", \"" << result.message.toStdString() << "\"}";
}

namespace test {

inline const QString kPrint = QStringLiteral("com.morvane.QUAV-Print");
inline const QString kOwnId = QStringLiteral("com.morvane.QUAV-Vigilex");

// An app bundle "<parent>/<folder>" with identifier, name, version and build (each left out when empty) and
// an executable "Contents/MacOS/app" holding `payload`.
inline QString writeBundle(const QString &parent, const QString &folder, const QString &bundleId,
                           const QString &version, const QString &build = QStringLiteral("100"),
                           const QByteArray &payload = QByteArrayLiteral("#!/bin/sh\nexit 0\n"))
{
    QVariantMap values;
    const auto put = [&values](const char *key, const QString &value) {
        if (!value.isEmpty()) {
            values.insert(QString::fromLatin1(key), value);
        }
    };
    QString name = folder;
    name.chop(name.endsWith(QLatin1String(".app")) ? 4 : 0);
    put("CFBundleIdentifier", bundleId);
    put("CFBundleName", name);
    put("CFBundleShortVersionString", version);
    put("CFBundleVersion", build);
    return writeAppBundle(parent, folder, values, PlistFormat::Xml, QStringLiteral("app"), payload);
}

// A zip file at `path` holding the contents of `folder` (the folder itself not a level).
inline QString zipFolder(const QString &folder, const QString &path)
{
    SecureZip::create(folder, path);
    return path;
}

// A zip "<dir>/<zipName>" holding one bundle "<folder>" at its top level, padded past 1000 bytes.
inline QString bundleZip(const QString &dir, const QString &zipName, const QString &folder, const QString &bundleId,
                         const QString &version, const QString &build = QStringLiteral("200"))
{
    const QString root = dir + QStringLiteral("/pkg-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    writeBundle(root, folder, bundleId, version, build, QByteArray("#!/bin/sh\n# ") + QByteArray(1500, 'x') + "\n");
    return zipFolder(root, dir + QLatin1Char('/') + zipName);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry below `root`: relative path -> type, permission bits and contents (or link target).
inline std::map<QString, QString> snapshotTree(const QString &root)
{
    std::map<QString, QString> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &info);
        QString entry = QString::number(info.st_mode, 8) + QLatin1Char(' ');
        if (S_ISREG(info.st_mode)) {
            entry += QString::fromLatin1(readBytes(path).toBase64());
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            entry += QString::fromUtf8(target, length > 0 ? length : 0);
        }
        tree[path.mid(root.size())] = entry;
    }
    return tree;
}

inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

inline std::optional<QString> versionAt(const QString &bundle)
{
    const auto info = AppBundle::readBundleInfo(bundle);
    return info ? info->version : std::nullopt;
}

// A minimal XML Info.plist.
inline QByteArray plistXml(const QString &bundleId, const QString &version,
                           const QString &executable = QStringLiteral("app"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleIdentifier</key><string>%1</string>"
                          "<key>CFBundleShortVersionString</key><string>%2</string>"
                          "<key>CFBundleExecutable</key><string>%3</string></dict></plist>\n")
        .arg(bundleId, version, executable)
        .toUtf8();
}

// The user that permission bits apply to, for child processes of tests run as the superuser.
inline constexpr uid_t kNobody = 65534;

// Leaves the superuser for "nobody" (the tests' child processes, so permission bits apply); true when this
// process is not the superuser afterwards.
inline bool leaveSuperuser()
{
    if (::geteuid() != 0) {
        return true;
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && ::geteuid() != 0;
}

// Gives a folder to the user the child processes run as (nothing when the tests do not run as root).
inline void giveToChild(const QString &path)
{
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0) << path.toStdString();
    }
}

// A release as the fleet server lists it.
inline AvailableUpdate release(const QString &bundleId, const QString &version,
                               std::optional<QString> build = std::nullopt, const QString &url = {},
                               std::optional<bool> critical = std::nullopt)
{
    AvailableUpdate update;
    update.bundleId = bundleId;
    update.version = version;
    update.build = std::move(build);
    update.downloadUrl = url;
    update.critical = critical;
    return update;
}

inline QJsonObject wireRelease(const AvailableUpdate &update)
{
    return update.toJson(KeyStyle::Wire);
}

// An agent with an update service over the dev fleet server (keys not required) and virtual time.
class UpdateTest : public AgentTest
{
protected:
    void SetUp() override
    {
        server.setRequireAuth(false);
        ASSERT_GT(server.start(), 0);
        agent = std::make_unique<TestAgent>(home.path(), server.baseUrl());
        QDir().mkpath(apps());
        QDir().mkpath(userApps());
        service = std::make_unique<UpdateService>(agent->context);
    }
    void TearDown() override
    {
        service.reset();
        agent.reset();
        server.stop();
    }

    const AgentPaths &paths() const { return agent->context.paths; }
    QString apps() const { return agent->context.paths.applications; }
    QString userApps() const { return agent->context.paths.userApplications; }
    QString backups() const { return agent->context.paths.appBackups; }
    QString staging() const { return agent->context.paths.updateStaging; }
    QString scratch() const
    {
        const QString dir = home.file(QStringLiteral("scratch"));
        QDir().mkpath(dir);
        return dir;
    }
    FakeProcessTable &processes() { return agent->processes; }

    devserver::FleetDevServer server;
    std::unique_ptr<TestAgent> agent;
    std::unique_ptr<UpdateService> service;
    LogCapture log;
};

} // namespace test
} // namespace vigilex
