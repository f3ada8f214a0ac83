#include "app/WindowRegistry.h"

#include "console/policy/PauseEnforcementView.h"
#include "console/shell/ContentView.h"
#include "console/shell/EnforcementMenu.h"
#include "console/shell/SettingsView.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace vigilex {

WindowRegistry::WindowRegistry(EnvironmentProvider environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
}

WindowRegistry::~WindowRegistry()
{
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        delete window.data();
    }
}

QStringList WindowRegistry::ids()
{
    return {WindowId::main, WindowId::settings, WindowId::pauseEnforcement};
}

QWidget *WindowRegistry::window(const QString &id) const
{
    return m_windows.value(id);
}

QWidget *WindowRegistry::create(const QString &id)
{
    const ViewEnvironment env = m_environment();
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(id);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (id == WindowId::main) {
        window->setWindowTitle(QStringLiteral("QUAV Vigilex"));
        layout->addWidget(new ContentView(env, window));
        window->setMinimumSize(700, 400);
        window->resize(900, 600);
        // The menu bar: "Enforcement" (its Ctrl+E acts while this window is active), after the tray's menu
        // on desktops without a tray.
        auto *bar = new QMenuBar(window);
        bar->setObjectName(QStringLiteral("mainWindowMenuBar"));
        bar->addMenu(new EnforcementMenu(env.policyEngine, env.openWindow, bar));
        layout->setMenuBar(bar);
        attachMainWindowMenu(window);
    } else if (id == WindowId::settings) {
        window->setWindowTitle(QStringLiteral("Settings"));
        layout->addWidget(new SettingsView(env, /*inlineView=*/false, window));
        // At first as large as its content asks, but never a sliver; nor can it be made one (its forms need
        // the width of a label and a field side by side).
        window->setMinimumSize(480, 360);
        window->resize(window->sizeHint().expandedTo(QSize(600, 440)));
        // Closed from the keyboard as a settings window is: Esc or Ctrl+W hide it, as its close button does.
        // An open menu, list or sheet takes its Esc first.
        for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            new QShortcut(keys, window, window, &QWidget::close, Qt::WindowShortcut);
        }
    } else if (id == WindowId::pauseEnforcement) {
        window->setWindowTitle(QStringLiteral("Pause Enforcement"));
        layout->addWidget(new PauseEnforcementView(env, window));
        // Resizability follows the content; placed in the middle of the screen.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        window->adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    } else {
        delete window;
        return nullptr;
    }
    m_windows.insert(id, window);
    return window;
}

void WindowRegistry::openWindow(const QString &id)
{
    QWidget *w = window(id);
    if (!w) {
        w = create(id);
    }
    if (!w) {
        return;
    }
    // A minimised window comes back at its size (or maximised, as it was) before it is raised.
    if (w->isMinimized()) {
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    w->show();
    w->raise();
    w->activateWindow();
    Q_EMIT windowOpened(id);
}

void WindowRegistry::setMainWindowMenu(QMenu *menu)
{
    m_mainWindowMenu = menu;
    if (QWidget *main = window(WindowId::main)) {
        attachMainWindowMenu(main);
    }
}

void WindowRegistry::attachMainWindowMenu(QWidget *window)
{
    auto *bar = window->layout() ? qobject_cast<QMenuBar *>(window->layout()->menuBar()) : nullptr;
    if (!m_mainWindowMenu || !bar) {
        return;
    }
    for (QAction *action : bar->actions()) {
        if (action->menu() == m_mainWindowMenu) {
            return;
        }
    }
    bar->insertMenu(bar->actions().value(0), m_mainWindowMenu);
}

void WindowRegistry::hideMainWindows()
{
    for (const QString &id : ids()) {
        if (QWidget *w = window(id); w && w->isVisible()) {
            w->hide();
        }
    }
}

} // namespace vigilex
