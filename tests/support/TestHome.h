#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace vigilex::test {

// A temporary home for one test: HOME and the XDG folders point into a fresh folder, every path
// override of the program points inside it too, and the standard user defaults are reloaded from it.
// Restores the environment when it goes away.
class TestHome
{
public:
    TestHome();
    ~TestHome();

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

// A GoogleTest fixture that gives every test its own TestHome.
class HomeTest : public ::testing::Test
{
protected:
    TestHome home;
};

} // namespace vigilex::test
