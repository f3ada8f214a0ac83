/*
 * Builds on-disk fixtures for the real readers. These are app bundles whose Info.plist is written
 * through libplist in XML or binary form, optionally with an executable, and a /proc tree with a
 * system stat file plus per-process stat, statm, status and an exe link. Every write goes through
 * writeFile, which creates parent folders and truncates the target. A FixtureProc writes its boot
 * time and CPU lines when constructed; processes are then written, given another owner with
 * setRealUserId, or removed.
 */
#include "support/AppFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cstdlib>
#include <unistd.h>

namespace vigilex::test {

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so callers can write deep paths such as Contents/MacOS/app
    // directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

QByteArray encodePlist(const QVariantMap &values, PlistFormat format)
{
    plist_t dict = plist_new_dict();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const QVariant &value = it.value();
        plist_t node = nullptr;
        // Bool, the integer types and double each get a plist type of their own; any other
        // variant, QString included, is stored as its string form. Integers go in as plist
        // unsigned integers through toULongLong.
        switch (value.typeId()) {
        case QMetaType::Bool:
            node = plist_new_bool(value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            node = plist_new_uint(value.toULongLong());
            break;
        case QMetaType::Double:
            node = plist_new_real(value.toDouble());
            break;
        default:
            node = plist_new_string(value.toString().toUtf8().constData());
            break;
        }
        // The dictionary takes the node over, so plist_free(dict) below releases every node with
        // it.
        plist_dict_set_item(dict, key.constData(), node);
    }
    char *data = nullptr;
    uint32_t length = 0;
    QByteArray bytes;
    // Each format's buffer is copied into the QByteArray and then released with that format's own
    // free function.
    if (format == PlistFormat::Xml) {
        plist_to_xml(dict, &data, &length);
        bytes = QByteArray(data, int(length));
        plist_to_xml_free(data);
    } else {
        plist_to_bin(dict, &data, &length);
        bytes = QByteArray(data, int(length));
        plist_to_bin_free(data);
    }
    plist_free(dict);
    return bytes;
}

} // namespace

QString writeAppBundle(const QString &parent, const QString &name, const QVariantMap &values, PlistFormat format,
                       const QString &executable, const QByteArray &executableContents)
{
    const QString bundle = parent + QLatin1Char('/') + name;
    QVariantMap all = values;
    // With an executable, its name is also set as CFBundleExecutable, overriding any value of that
    // key in values. The file gets mode 0755 so that it can run.
    if (!executable.isEmpty()) {
        all.insert(QStringLiteral("CFBundleExecutable"), executable);
        const QString exePath = bundle + QStringLiteral("/Contents/MacOS/") + executable;
        writeFile(exePath, executableContents);
        QFile::setPermissions(exePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    }
    writeInfoPlistBytes(bundle, encodePlist(all, format));
    return bundle;
}

QString writeApp(const QString &parent, const QString &name, const QString &bundleId, const QString &bundleName,
                 const QString &version, const QString &build, PlistFormat format)
{
    QVariantMap values;
    const std::pair<const char *, QString> fields[] = {{"CFBundleIdentifier", bundleId},
                                                       {"CFBundleName", bundleName},
                                                       {"CFBundleShortVersionString", version},
                                                       {"CFBundleVersion", build}};
    // Empty fields are left out rather than written as empty strings, so a test can build a bundle
    // that lacks, for example, its identifier.
    for (const auto &[key, value] : fields) {
        if (!value.isEmpty()) {
            values.insert(QString::fromLatin1(key), value);
        }
    }
    return writeAppBundle(parent, name, values, format);
}

void writeInfoPlistBytes(const QString &bundlePath, const QByteArray &bytes)
{
    writeFile(bundlePath + QStringLiteral("/Contents/Info.plist"), bytes);
}

FixtureProc::FixtureProc(QString root, qint64 bootTime, int cpus) : m_root(std::move(root))
{
    // The aggregate cpu line comes first, then one cpuN line per CPU, then the btime line carrying
    // bootTime as given.
    QByteArray stat = "cpu  100 0 100 1000 0 0 0 0 0 0\n";
    for (int i = 0; i < cpus; ++i) {
        stat += "cpu" + QByteArray::number(i) + " 25 0 25 250 0 0 0 0 0 0\n";
    }
    stat += "intr 0\nctxt 0\nbtime " + QByteArray::number(bootTime) + "\nprocesses 1\n";
    writeFile(m_root + QStringLiteral("/stat"), stat);
}

void FixtureProc::writeProcess(qint64 pid, const QString &exe, quint64 utimeTicks, quint64 stimeTicks,
                               quint64 residentPages, quint64 startTicks, char state, const QString &comm)
{
    const QString dir = m_root + QLatin1Char('/') + QString::number(pid);
    QDir().mkpath(dir);
    // Fields after the command: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    // utime stime cutime cstime priority nice threads itrealvalue starttime vsize rss ...
    QByteArray stat = QByteArray::number(pid) + " (" + comm.toUtf8() + ") " + QByteArray(1, state) +
                      " 1 1 1 0 -1 4194304 100 0 0 0 " + QByteArray::number(utimeTicks) + ' ' +
                      QByteArray::number(stimeTicks) + " 0 0 20 0 1 0 " + QByteArray::number(startTicks) + " 1000000 " +
                      QByteArray::number(residentPages) + " 18446744073709551615 0 0 0 0 0\n";
    // The command sits in parentheses as in the real file, so a comm with spaces stays one field.
    // The rss field holds residentPages.
    writeFile(dir + QStringLiteral("/stat"), stat);
    // statm repeats the resident page count as its second field, so both files agree.
    writeFile(dir + QStringLiteral("/statm"), "2000 " + QByteArray::number(residentPages) + " 100 10 0 200 0\n");
    // QFile::link does not replace an existing entry, so when a process is rewritten the old link
    // is removed first.
    QFile::remove(dir + QStringLiteral("/exe"));
    QFile::link(exe, dir + QStringLiteral("/exe"));
    // Each call rewrites the status file with this user's id, so setRealUserId must come after
    // writeProcess for a foreign owner to stick.
    setRealUserId(pid, qint64(::getuid()));
}

void FixtureProc::setRealUserId(qint64 pid, qint64 uid)
{
    const QByteArray id = QByteArray::number(uid);
    // Real, effective, saved and file-system user ids; the effective one stays this test's user, as a
    // set-user-id program would have it.
    writeFile(m_root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/status"),
              "Name:\tapp\nState:\tS (sleeping)\nUid:\t" + id + '\t' + QByteArray::number(qint64(::getuid())) + '\t' +
                  id + '\t' + id + "\nGid:\t0\t0\t0\t0\n");
}

void FixtureProc::writeProcFile(const QString &relative, const QByteArray &contents)
{
    // Uses the same writeFile helper, so nested paths such as a task folder are created as needed.
    test::writeFile(m_root + QLatin1Char('/') + relative, contents);
}

void FixtureProc::removeProcess(qint64 pid)
{
    // Removes the whole pid folder, so the process no longer appears in the tree.
    QDir(m_root + QLatin1Char('/') + QString::number(pid)).removeRecursively();
}

} // namespace vigilex::test
