#pragma once

#include "console/base/ViewEnvironment.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;

namespace vigilex {

// The application's windows by id: "main" (the console, 900 by 600 at first, at least 700 by 400),
// "settings" (closed with Esc or Ctrl+W as well) and "pause-enforcement" (sized by its content, centred). Opening an id
// creates its window the first time and afterwards shows, restores (when minimised) and raises the same one; closing a
// window only hides it.
class WindowRegistry : public QObject
{
    Q_OBJECT
public:
    using EnvironmentProvider = std::function<ViewEnvironment()>;

    explicit WindowRegistry(EnvironmentProvider environment, QObject *parent = nullptr);
    ~WindowRegistry() override;

    // Creates or raises the window and activates it; a minimised one is restored first.
    void openWindow(const QString &id);
    // The window with this id, when it was created.
    QWidget *window(const QString &id) const;
    // Takes every window that can be the main window off the screen, without closing it.
    void hideMainWindows();
    // Puts `menu` first in the main window's menu bar, before "Enforcement" (for desktops without a tray,
    // where the tray's menu would otherwise be out of reach). The menu stays its owner's.
    void setMainWindowMenu(QMenu *menu);

    static QStringList ids();

Q_SIGNALS:
    void windowOpened(const QString &id);

private:
    QWidget *create(const QString &id);
    void attachMainWindowMenu(QWidget *window);

    EnvironmentProvider m_environment;
    QHash<QString, QPointer<QWidget>> m_windows;
    QPointer<QMenu> m_mainWindowMenu;
};

} // namespace vigilex
