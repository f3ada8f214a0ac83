#include "app/StatusItem.h"

#include "agent/alerts/AlertService.h"
#include "agent/enforcement/PolicyEngine.h"
#include "app/ServiceHost.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace vigilex {

StatusIconChoice statusIconChoice(SystemPermissions::Status appManagement, SystemPermissions::Status fullDiskAccess,
                                  ReportingHealth health)
{
    using Status = SystemPermissions::Status;
    if (appManagement != Status::granted || fullDiskAccess != Status::granted) {
        return {QStringLiteral("exclamationmark.triangle.fill"), kit::systemOrange()};
    }
    QString symbol;
    switch (health) {
    case ReportingHealth::healthy:
    case ReportingHealth::unknown:
        symbol = QStringLiteral("shield.checkered");
        break;
    case ReportingHealth::drifting:
        symbol = QStringLiteral("clock.fill");
        break;
    case ReportingHealth::away:
        symbol = QStringLiteral("clock.badge.exclamationmark.fill");
        break;
    case ReportingHealth::notReporting:
        symbol = QStringLiteral("exclamationmark.circle.fill");
        break;
    case ReportingHealth::stale:
        symbol = QStringLiteral("nosign");
        break;
    case ReportingHealth::offline:
        symbol = QStringLiteral("xmark.circle.fill");
        break;
    }
    return {symbol, health.statusColor()};
}

QImage statusIconImage(const StatusIconChoice &choice, qsizetype alertCount, int pixelSize)
{
    QImage symbol;
    if (std::optional<QImage> image = kit::makeStatusItemImage(choice.symbolName, choice.color)) {
        symbol = *image;
    } else {
        // The plain, untinted symbol of the same name.
        symbol = kit::symbolIcon(choice.symbolName).pixmap(pixelSize, pixelSize).toImage();
    }
    if (symbol.isNull()) {
        return {};
    }
    QImage canvas(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, pixelSize, pixelSize), symbol);
    if (alertCount > 0) {
        // The count in a badge at the lower right, large enough to read at tray sizes; the tooltip tells
        // the whole number.
        const QString text = alertCount > 99 ? QStringLiteral("99+") : QString::number(alertCount);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(pixelSize * 9 / 20);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int height = pixelSize * 11 / 20;
        const int width = std::max(height, metrics.horizontalAdvance(text) + height / 2);
        const QRectF badge(pixelSize - width, pixelSize - height, width, height);
        QPainterPath path;
        path.addRoundedRect(badge, height / 2.0, height / 2.0);
        painter.fillPath(path, kit::systemRed());
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    painter.end();
    return canvas;
}

QString statusToolTip(ReportingHealth health, qsizetype alertCount)
{
    QString tip = QStringLiteral("QUAV Vigilex — This Mac: ") + health.label();
    if (alertCount > 0) {
        tip += QStringLiteral(" — ") + QString::number(alertCount) +
               (alertCount == 1 ? QStringLiteral(" active alert") : QStringLiteral(" active alerts"));
    }
    return tip;
}

StatusItem::StatusItem(ServiceHost &host, std::function<void(const QString &id)> openWindow, QObject *parent)
    : QObject(parent), m_host(host), m_openWindow(std::move(openWindow)), m_tray(new QSystemTrayIcon(this)),
      m_menu(new MenuBarView())
{
    m_menu->setTitle(QStringLiteral("QUAV Vigilex"));
    m_tray->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &StatusItem::refreshMenu);
    connect(&host, &ServiceHost::ownReportingHealthChanged, this, &StatusItem::refresh);
    // Queued: a menu entry that starts or stops the services must not see its own menu rebuilt under it.
    connect(&host, &ServiceHost::servicesStartedChanged, this, &StatusItem::refreshMenu, Qt::QueuedConnection);
    connect(&host.systemPermissions(), &SystemPermissions::changed, this, &StatusItem::refresh);
    connect(&host.alertService(), &AlertService::activeAlertsChanged, this, &StatusItem::refresh);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_openWindow) {
            m_openWindow(WindowId::main);
        }
    });
    refresh();
    refreshMenu();
}

StatusItem::~StatusItem()
{
    delete m_menu;
}

void StatusItem::show()
{
    m_tray->show();
}

bool StatusItem::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QString StatusItem::toolTip() const
{
    return m_tray->toolTip();
}

void StatusItem::refresh()
{
    const SystemPermissions &permissions = m_host.systemPermissions();
    const StatusIconChoice choice =
        statusIconChoice(permissions.appManagement(), permissions.fullDiskAccess(), m_host.ownReportingHealth());
    const qsizetype count = m_host.alertService().activeAlerts().size();
    m_tray->setToolTip(statusToolTip(m_host.ownReportingHealth(), count));
    if (choice == m_choice && count == m_alertCount) {
        return;
    }
    m_choice = choice;
    m_alertCount = count;
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        const QImage image = statusIconImage(choice, count, size);
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    m_tray->setIcon(icon);
}

void StatusItem::refreshMenu()
{
    MenuBarView::Inputs inputs;
    inputs.alertService = &m_host.alertService();
    inputs.systemPermissions = &m_host.systemPermissions();
    inputs.policyEngine = &m_host.policyEngine();
    inputs.reportingHealth = m_host.ownReportingHealth();
    inputs.servicesRunning = m_host.servicesStarted();
    QPointer<ServiceHost> host(&m_host);
    inputs.onStartServices = [host] {
        if (host) {
            host->startServices();
        }
    };
    inputs.onRestartServices = [host] {
        if (host) {
            host->stopServices();
            host->startServices();
        }
    };
    inputs.openWindow = m_openWindow;
    m_menu->setInputs(std::move(inputs));
}

} // namespace vigilex
