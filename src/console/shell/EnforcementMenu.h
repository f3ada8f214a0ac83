#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

namespace vigilex {

class PolicyEngine;

// The main window's "Enforcement" menu (menus::enforcementMenuEntries): while enforcement is paused, the
// time left and "Resume Now" (Ctrl+E, acting while the window is active); otherwise "Pause Enforcement…",
// which opens the pause window. It follows the engine's pause wherever it is changed, and reads the time
// left afresh when it opens.
class EnforcementMenu : public QMenu
{
    Q_OBJECT
public:
    EnforcementMenu(PolicyEngine &engine, std::function<void(const QString &id)> openWindow, QWidget *parent = nullptr);

    void rebuild();

private:
    QPointer<PolicyEngine> m_engine;
    std::function<void(const QString &)> m_openWindow;
};

} // namespace vigilex
