#pragma once

#include "platform/LoginItem.h"

#include <QByteArray>
#include <QString>

namespace vigilex {

// Whether `path` can stand as the program of a login item or a keep-alive unit: absolute, without control
// characters (a line break would end the entry's line and start another).
bool isStartableProgramPath(const QString &path);

// The login item as an XDG autostart entry ("<folder>/com.morvane.QuavVigilex.desktop", the folder being
// $XDG_CONFIG_HOME/autostart) that the desktop session starts at login.
class AutostartLoginItem final : public LoginItem
{
public:
    static QString entryName() { return QStringLiteral("com.morvane.QuavVigilex.desktop"); }

    // `folder` is the autostart folder.
    explicit AutostartLoginItem(QString folder);

    QString entryPath() const;
    Status status() const override;
    // Writes the entry. False (with a reason) when the path cannot be written into an entry or the file
    // cannot be written.
    bool registerItem(const QString &executablePath, QString *error = nullptr) override;
    bool unregisterItem(QString *error = nullptr) override;

    // The entry's text; empty when the path cannot be written into an entry.
    static QByteArray entryContents(const QString &executablePath);

private:
    QString m_folder;
};

} // namespace vigilex
