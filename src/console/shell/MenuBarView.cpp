#include "console/shell/MenuBarView.h"

#include "agent/alerts/AlertService.h"
#include "console/kit/SymbolIcons.h"
#include "core/PlatformWording.h"

#include <QCoreApplication>

namespace vigilex {

MenuBarView::MenuBarView(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("MenuBarView"));
    // What a screen reader announces when the menu opens from the tray.
    setAccessibleName(QStringLiteral("QUAV Vigilex"));
    rebuild();
}

void MenuBarView::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

QAction *MenuBarView::actionWithText(const QString &text) const
{
    for (QAction *action : actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

void MenuBarView::rebuild()
{
    clear();
    const Inputs inputs = m_inputs;
    auto disabledLine = [this](const QString &text) {
        QAction *action = addAction(text);
        action->setEnabled(false);
        return action;
    };
    auto open = [inputs](const QString &id) {
        if (inputs.openWindow) {
            inputs.openWindow(id);
        }
    };

    QAction *health =
        disabledLine(platformWording(QStringLiteral("This Mac: "), TextRole::title) + inputs.reportingHealth.label());
    health->setIcon(kit::symbolIcon(inputs.reportingHealth.symbolName(), inputs.reportingHealth.color()));
    addSeparator();

    const qsizetype alerts = inputs.alertService ? inputs.alertService->activeAlerts().size() : 0;
    if (alerts == 0) {
        disabledLine(QStringLiteral("No Active Alerts"));
    } else {
        disabledLine(QStringLiteral("%1 Active Alert%2").arg(alerts).arg(alerts == 1 ? "" : "s"));
    }
    addSeparator();

    if (inputs.servicesRunning) {
        disabledLine(QStringLiteral("Services: running"));
    } else {
        connect(addAction(QStringLiteral("Start Services")), &QAction::triggered, this, [inputs] {
            if (inputs.onStartServices) {
                inputs.onStartServices();
            }
        });
    }
    addSeparator();

    connect(addAction(QStringLiteral("Pause Enforcement…")), &QAction::triggered, this,
            [open] { open(WindowId::pauseEnforcement); });
    addSeparator();

    QAction *openMain = addAction(QStringLiteral("Open QUAV Vigilex"));
    openMain->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(openMain, &QAction::triggered, this, [open] { open(WindowId::main); });
    connect(addAction(QStringLiteral("Restart Services")), &QAction::triggered, this, [inputs] {
        if (inputs.onRestartServices) {
            inputs.onRestartServices();
        }
    });
    QAction *settings = addAction(QStringLiteral("Settings…"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [open] { open(WindowId::settings); });
    addSeparator();

    QAction *quit = addAction(QStringLiteral("Quit QUAV Vigilex"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });
}

} // namespace vigilex
