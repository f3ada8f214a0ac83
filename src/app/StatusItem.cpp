/*
 * Turns the host's permissions, its own reporting health and the active alert count into the tray
 * icon, its tooltip and the tray menu's inputs. statusIconChoice picks a symbol and colour, and
 * statusIcon wraps them in a StatusIconEngine that calls statusIconImage once per pixel size and
 * caches the result. StatusItem::refresh resets the tooltip every time but replaces the icon only
 * when the choice or the count changed. Menu rebuilds go through refreshMenu: it is queued from
 * the alert, permission, pause, service and roster signals, and called directly when the menu is
 * about to open, which may also start a roster refresh.
 */
#include "app/StatusItem.h"

#include "agent/alerts/AlertService.h"
#include "agent/enforcement/PolicyEngine.h"
#include "app/ServiceHost.h"
#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/kit/SymbolIcons.h"
#include "console/roster/MachineRosterProvider.h"
#include "console/shell/MainWindowTasks.h"
#include "core/PlatformWording.h"
#include "platform/Clock.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace vigilex {

namespace {

// The sizes a tray is offered; the largest is also the largest drawn.
const QList<QSize> kStatusIconSizes{QSize(16, 16), QSize(22, 22), QSize(24, 24),
                                    QSize(32, 32), QSize(48, 48), QSize(64, 64)};
// Equals the largest entry of kStatusIconSizes; actualSize clamps every request to it.
constexpr int kLargestStatusIcon = 64;

// Draws the status image when a size is asked for and keeps what it drew. Drawing goes through the icon
// theme and the image plugins, which a program that is never shown in a tray need not load at all.
class StatusIconEngine final : public QIconEngine
{
public:
    StatusIconEngine(StatusIconChoice choice, qsizetype alertCount)
        : m_choice(std::move(choice)), m_alertCount(alertCount)
    {
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // The side is the smaller of width and height, capped at 64. For example, 100x40 gives
        // 40x40, 128x128 gives 64x64, and a side of 0 or less gives an invalid size.
        const int side = std::min({size.width(), size.height(), kLargestStatusIcon});
        return side > 0 ? QSize(side, side) : QSize();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = actualSize(size, mode, state).width();
        if (side <= 0) {
            return {};
        }
        // The cache is keyed by side only, so mode and state do not matter. A new choice or count
        // makes a new engine through statusIcon, so cached images never show old state.
        auto it = m_drawn.constFind(side);
        if (it == m_drawn.cend()) {
            // When statusIconImage gives a null image, a null pixmap is cached and returned for
            // that side.
            it = m_drawn.insert(side, QPixmap::fromImage(statusIconImage(m_choice, m_alertCount, side)));
        }
        return *it;
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        // The scale argument is not used; the pixmap for the requested size is returned.
        return pixmap(size, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap image = pixmap(rect.size(), mode, state);
        if (!image.isNull()) {
            // Centres the pixmap in rect. A rect larger than 64 or not square leaves the image at
            // its own size rather than stretching it.
            QRect target(QPoint(), image.size());
            target.moveCenter(rect.center());
            painter->drawPixmap(target, image);
        }
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return kStatusIconSizes; }
    // A clone starts with an empty cache and redraws on demand.
    QIconEngine *clone() const override { return new StatusIconEngine(m_choice, m_alertCount); }
    QString key() const override { return QStringLiteral("vigilex-status-icon"); }
    // Always reports non-null; statusIcon filters out unknown symbols before it makes an engine.
    bool isNull() override { return false; }

private:
    StatusIconChoice m_choice;
    qsizetype m_alertCount;
    QHash<int, QPixmap> m_drawn;
};

} // namespace

StatusIconChoice statusIconChoice(SystemPermissions::Status appManagement, SystemPermissions::Status fullDiskAccess,
                                  ReportingHealth health)
{
    using Status = SystemPermissions::Status;
    // Any status other than granted for either permission outranks every health value.
    if (appManagement != Status::granted || fullDiskAccess != Status::granted) {
        return {QStringLiteral("exclamationmark.triangle.fill"), kit::color(kit::SystemColor::orange)};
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
    // The colour comes from healthStatusColor for every health case, including unknown.
    return {symbol, healthStatusColor(health)};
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
    // Null only when neither the tinted image nor the plain symbol produced anything.
    if (symbol.isNull()) {
        return {};
    }
    QImage canvas(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The symbol is scaled into the full canvas whatever its own size.
    painter.drawImage(QRect(0, 0, pixelSize, pixelSize), symbol);
    if (alertCount > 0) {
        // The count in a badge at the lower right, large enough to read at tray sizes; the tooltip tells
        // the whole number.
        const QString text = alertCount > 99 ? QStringLiteral("99+") : QString::number(alertCount);
        QFont font = painter.font();
        font.setBold(true);
        // The font is 9/20 of the side and the badge height 11/20, using integer division. At 64
        // px this gives a 28 px font and a 35 px badge; at 16 px, a 7 px font and an 8 px badge.
        font.setPixelSize(pixelSize * 9 / 20);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int height = pixelSize * 11 / 20;
        // The width is at least the height, so a single digit gets a circle; longer text gets its
        // advance plus half the height as padding. The badge is anchored to the lower-right
        // corner.
        const int width = std::max(height, metrics.horizontalAdvance(text) + height / 2);
        const QRectF badge(pixelSize - width, pixelSize - height, width, height);
        QPainterPath path;
        // A radius of half the height gives rounded pill ends.
        path.addRoundedRect(badge, height / 2.0, height / 2.0);
        painter.fillPath(path, kit::color(kit::SystemColor::red));
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    painter.end();
    return canvas;
}

QIcon statusIcon(const StatusIconChoice &choice, qsizetype alertCount)
{
    // Checked before an engine exists, so an unknown symbol gives a null icon rather than an
    // engine that draws nothing.
    if (!kit::hasSymbol(choice.symbolName)) {
        return {};
    }
    return QIcon(new StatusIconEngine(choice, alertCount));
}

QString statusToolTip(ReportingHealth health, qsizetype alertCount)
{
    QString tip = platformWording(QStringLiteral("QUAV Vigilex — This Mac: "), TextRole::title) + health.label();
    if (alertCount > 0) {
        // The tooltip carries the count uncapped, unlike the badge.
        tip += QStringLiteral(" — ") + QString::number(alertCount) +
               (alertCount == 1 ? QStringLiteral(" active alert") : QStringLiteral(" active alerts"));
    }
    return tip;
}

StatusItem::StatusItem(ServiceHost &host, MachineRosterProvider &roster,
                       std::function<void(const QString &id)> openWindow, QObject *parent)
    : QObject(parent), m_host(host), m_openWindow(std::move(openWindow)), m_roster(roster),
      m_tray(new QSystemTrayIcon(this)), m_menu(new MenuBarView(menuInputs()))
{
    m_menu->setTitle(QStringLiteral("QUAV Vigilex"));
    // The menu is made without a parent and the tray does not take ownership, which is why the
    // destructor deletes it.
    m_tray->setContextMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &StatusItem::menuAboutToShow);
    connect(&host, &ServiceHost::ownReportingHealthChanged, this, &StatusItem::refresh);
    // Queued: a menu entry that starts or stops the services must not see its own menu rebuilt under it.
    connect(&host, &ServiceHost::servicesStartedChanged, this, &StatusItem::refreshMenu, Qt::QueuedConnection);
    connect(&host.systemPermissions(), &SystemPermissions::changed, this, &StatusItem::refresh);
    connect(&host.alertService(), &AlertService::activeAlertsChanged, this, &StatusItem::refresh);
    // The menu follows what it shows. Queued, like the services' flag: an entry's own action (Resume,
    // Check Access) must not see its menu rebuilt under it.
    connect(&host.alertService(), &AlertService::activeAlertsChanged, this, &StatusItem::refreshMenu,
            Qt::QueuedConnection);
    connect(&host.systemPermissions(), &SystemPermissions::changed, this, &StatusItem::refreshMenu,
            Qt::QueuedConnection);
    connect(&host.policyEngine(), &PolicyEngine::pausedChanged, this, &StatusItem::refreshMenu, Qt::QueuedConnection);
    connect(&host.policyEngine(), &PolicyEngine::pauseResumeAtChanged, this, &StatusItem::refreshMenu,
            Qt::QueuedConnection);
    connect(&roster, &MachineRosterProvider::machinesChanged, this, &StatusItem::refreshMenu, Qt::QueuedConnection);
    // Only Trigger, a plain click, opens the main window; context, double and middle clicks do
    // nothing here.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_openWindow) {
            m_openWindow(WindowId::main);
        }
    });
    // m_alertCount starts at -1, so this first refresh always sets an icon.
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
    // Skips making a new icon engine, and redrawing its images, when neither the symbol, the
    // colour nor the count changed.
    if (choice == m_choice && count == m_alertCount) {
        return;
    }
    m_choice = choice;
    m_alertCount = count;
    m_tray->setIcon(statusIcon(choice, count));
}

void StatusItem::menuAboutToShow()
{
    refreshMenu();
    // The menu is rebuilt synchronously so it opens current. A roster refresh starts only when
    // none is in flight and none succeeded within rosterInterval; its result reaches the menu
    // through machinesChanged and the queued refreshMenu.
    if (!m_roster.isRefreshing() && !m_roster.refreshedWithin(MainWindowTasks::rosterInterval)) {
        m_roster.refresh();
    }
}

void StatusItem::refreshMenu()
{
    m_menu->setInputs(menuInputs());
}

MenuBarView::Inputs StatusItem::menuInputs()
{
    // Captures the context's clock so the menu reads the time through it each time it asks.
    MenuBarView::Inputs inputs(m_host.alertService(), m_roster, m_host.systemPermissions(), m_host.policyEngine(),
                               [clock = m_host.context().clock] { return clock->now(); });
    inputs.reportingHealth = m_host.ownReportingHealth();
    inputs.servicesRunning = m_host.servicesStarted();
    // The menu keeps these closures; if the host is destroyed first, the QPointer turns them into
    // no-ops.
    QPointer<ServiceHost> host(&m_host);
    inputs.onStartServices = [host] {
        if (host) {
            host->startServices();
        }
    };
    inputs.onRestartServices = [host] {
        if (host) {
            // A restart is a stop followed by a start, in that order, on the same host.
            host->stopServices();
            host->startServices();
        }
    };
    inputs.openWindow = m_openWindow;
    return inputs;
}

} // namespace vigilex
