#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vigilex::test {

// A temporary home for one test: HOME and the XDG folders point into a fresh folder, and every path
// override of the program points inside it too. Restores the environment when it goes away.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes a file below the home, creating folders.
    QString writeFile(const QString &relative, const QByteArray &contents) const;
    // Sets an environment variable for the test's duration.
    void setEnv(const char *name, const QString &value);
    // Removes an environment variable for the test's duration.
    void unsetEnv(const char *name);

private:
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// A GoogleTest fixture that gives every test its own TempHome.
class TempHomeTest : public ::testing::Test
{
protected:
    TempHome home;
};

} // namespace vigilex::test
