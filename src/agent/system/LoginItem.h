#pragma once

#include <QString>

namespace vigilex {

// Whether `path` can stand as the program of a login item or a keep-alive unit: absolute, without control
// characters (a line break would end the entry's line and start another).
bool isStartableProgramPath(const QString &path);

// The application's login item: an XDG autostart entry ("$XDG_CONFIG_HOME/autostart/<id>.desktop") that
// the desktop session starts at login.
class LoginItem
{
public:
    enum class Status { notRegistered, enabled };

    static QString entryName() { return QStringLiteral("com.morvane.QuavVigilex.desktop"); }
    static QString defaultFolder();

    // `executablePath` is what the entry starts; `folder` the autostart folder.
    explicit LoginItem(QString executablePath, QString folder = defaultFolder());

    QString entryPath() const;
    // enabled: the entry exists and is neither hidden nor switched off.
    Status status() const;
    // Writes the entry. False (with a reason) when the path cannot be written into an entry or the file
    // cannot be written.
    bool registerItem(QString *error = nullptr) const;
    // Deletes the entry; a missing entry is no error.
    bool unregisterItem(QString *error = nullptr) const;

    // The entry's text; empty when the path cannot be written into an entry.
    static QByteArray entryContents(const QString &executablePath);

private:
    QString m_executable;
    QString m_folder;
};

} // namespace vigilex
