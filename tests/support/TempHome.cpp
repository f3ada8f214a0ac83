/*
 * Points HOME, the XDG folders and the program's folder variables into the temporary folder and
 * unsets the other path overrides. The first time each variable is touched, its earlier value or
 * absence is recorded. The destructor puts every recorded one back.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vigilex::test {

TempHome::TempHome()
{
    const QString root = m_dir.path();
    setEnv("HOME", root);
    setEnv("XDG_CONFIG_HOME", root + QStringLiteral("/.config"));
    setEnv("XDG_DATA_HOME", root + QStringLiteral("/.local/share"));
    setEnv("XDG_CACHE_HOME", root + QStringLiteral("/.cache"));
    setEnv("VIGILEX_APPLICATIONS_DIR", root + QStringLiteral("/Applications"));
    setEnv("VIGILEX_SHARED_DIR", root + QStringLiteral("/Users/Shared"));
    setEnv("VIGILEX_PRIVATE_TMP_DIR", root + QStringLiteral("/.private-tmp"));
    setEnv("VIGILEX_RUNTIME_DIR", root + QStringLiteral("/.run"));
    for (const char *unset : {"VIGILEX_USER_APPLICATIONS_DIR", "VIGILEX_MORVANE_SHARED_DIR", "VIGILEX_BACKUPS_DIR",
                              "VIGILEX_APP_SUPPORT_DIR", "VIGILEX_CONFIG_DIR", "VIGILEX_FLEET_URL",
                              "VIGILEX_APP_BACKUPS_DIR", "VIGILEX_UPDATE_STAGING_DIR"}) {
        m_saved.emplace(unset, qEnvironmentVariableIsSet(unset) ? std::optional(qgetenv(unset)) : std::nullopt);
        qunsetenv(unset);
    }
    // Only these two folders are created; the cache and the program's folders stay missing until
    // the code under test makes them.
    QDir(root).mkpath(QStringLiteral(".config"));
    QDir(root).mkpath(QStringLiteral(".local/share"));
}

TempHome::~TempHome()
{
    for (auto &[name, value] : m_saved) {
        if (value) {
            qputenv(name.c_str(), *value);
        } else {
            qunsetenv(name.c_str());
        }
    }
}

void TempHome::setEnv(const char *name, const QString &value)
{
    // Only the first change of a variable records it, so a test that sets one twice still gets
    // back the value from before the home.
    if (!m_saved.contains(name)) {
        m_saved.emplace(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    qputenv(name, value.toUtf8());
}

void TempHome::unsetEnv(const char *name)
{
    if (!m_saved.contains(name)) {
        m_saved.emplace(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    qunsetenv(name);
}

QString TempHome::writeFile(const QString &relative, const QByteArray &contents) const
{
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write also counts as a failure; it is recorded without stopping the test, and the
    // path is returned either way.
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

} // namespace vigilex::test
