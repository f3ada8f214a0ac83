/*
 * Draws the banner shown while a restart is pending. setRestartAt stores the time, fills in the
 * time line and countdown, and shows the banner when a time is present or hides it when none is.
 * showEvent subscribes to the page tick once per second and hideEvent drops that subscription, so
 * the countdown only refreshes while the banner is on screen. paintEvent draws a rounded gradient
 * card inset from the widget's edges. The layout margins add the same insets to the padding, so
 * the row sits inside that card.
 */
#include "console/shell/PendingRestartBanner.h"

#include "console/base/PageTick.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// The banner stands 16 px in from the window's sides and 8 px below its top; its row is inset 16 px.
constexpr int kSideInset = 16;
constexpr int kTopInset = 8;
constexpr int kPadding = 16;
// Corner radius of the card, in pixels, for both axes.
constexpr qreal kRadius = 12;

} // namespace

QString restartCountdownText(const QDateTime &restartAt, const QDateTime &now)
{
    // Integer division truncates toward zero: 90 500 ms gives 90 s and "1:30", and 7 200 000 ms
    // gives "120:00", since minutes are not wrapped into hours. If either time is invalid, Qt's
    // msecsTo returns 0 and the text reads "0:00".
    qint64 remaining = now.msecsTo(restartAt) / 1000;
    // A restart time already past is clamped, so the text stays at "0:00" rather than going
    // negative.
    if (remaining < 0) {
        remaining = 0;
    }
    return QString::asprintf("%lld:%02lld", static_cast<long long>(remaining / 60),
                             static_cast<long long>(remaining % 60));
}

QString restartTimeText(const QDateTime &restartAt)
{
    // The default QLocale is used and the time is converted to local time, so the text follows the
    // user's clock and format.
    return QStringLiteral("This computer will restart at ") +
           QLocale().toString(restartAt.toLocalTime().time(), QLocale::ShortFormat);
}

PendingRestartBanner::PendingRestartBanner(Clock &clock, view::PageTick &tick, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_tick(tick), m_timeLine(new QLabel(this)), m_countdown(new QLabel(this)),
      m_postpone(new QPushButton(QStringLiteral("Postpone"), this))
{
    setObjectName(QStringLiteral("pendingRestartBanner"));
    setAccessibleName(QStringLiteral("Scheduled Restart"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto *row = new QHBoxLayout(this);
    // Left, right and top margins are inset plus padding (32, 24, 32). The bottom is padding only
    // (16) because the card has no bottom inset.
    row->setContentsMargins(kSideInset + kPadding, kTopInset + kPadding, kSideInset + kPadding, kPadding);
    row->setSpacing(12);

    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("pendingRestartSymbol"));
    // The warning symbol is sized to one line of title3 text.
    const int side = QFontMetrics(kit::textFont(kit::TextStyle::title3)).height();
    symbol->setPixmap(kit::symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), Qt::white).pixmap(side, side));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Scheduled Restart"), this);
    title->setObjectName(QStringLiteral("pendingRestartTitle"));
    kit::styleLabel(title, kit::TextStyle::callout, Qt::white);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    m_timeLine->setObjectName(QStringLiteral("pendingRestartTime"));
    QColor dimmed(Qt::white);
    dimmed.setAlphaF(0.8);
    kit::styleLabel(m_timeLine, kit::TextStyle::caption, dimmed);
    texts->addWidget(title);
    texts->addWidget(m_timeLine);
    row->addLayout(texts);
    row->addStretch(1);

    m_countdown->setObjectName(QStringLiteral("pendingRestartCountdown"));
    kit::styleLabel(m_countdown, kit::TextStyle::title2, Qt::white);
    QFont digits = m_countdown->font();
    digits.setBold(true);
    digits.setStyleHint(QFont::Monospace);
    // A monospace family keeps every digit the same width, so the countdown does not shift
    // sideways as it changes each second.
    digits.setFamilies({QStringLiteral("monospace")});
    m_countdown->setFont(digits);
    row->addWidget(m_countdown, 0, Qt::AlignVCenter);

    m_postpone->setObjectName(QStringLiteral("postponeRestartButton"));
    m_postpone->setAccessibleName(QStringLiteral("Postpone"));
    row->addWidget(m_postpone, 0, Qt::AlignVCenter);
    // The button's click is forwarded as postponeRequested; the banner itself does nothing else on
    // postpone.
    connect(m_postpone, &QPushButton::clicked, this, &PendingRestartBanner::postponeRequested);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 4);
    // Black at alpha 51 of 255, about 20 % opacity.
    shadow->setColor(QColor(0, 0, 0, 51));
    setGraphicsEffect(shadow);

    // The banner stays hidden until setRestartAt gives it a time.
    setVisible(false);
}

PendingRestartBanner::~PendingRestartBanner() = default;

void PendingRestartBanner::setRestartAt(const std::optional<QDateTime> &restartAt)
{
    m_restartAt = restartAt;
    if (m_restartAt) {
        m_timeLine->setText(restartTimeText(*m_restartAt));
        // The countdown is filled before setVisible, so the first paint already shows a value;
        // showEvent ticks again too.
        tick();
    }
    setVisible(m_restartAt.has_value());
}

QString PendingRestartBanner::countdownText() const
{
    return m_countdown->text();
}

bool PendingRestartBanner::isCounting() const
{
    return m_ticking != nullptr;
}

void PendingRestartBanner::tick()
{
    // Without a restart time, a tick keeps the last text rather than clearing it.
    if (m_restartAt) {
        const QString text = restartCountdownText(*m_restartAt, m_clock.now());
        m_countdown->setText(text);
        // The accessible name follows the text, so a screen reader reads the current countdown.
        m_countdown->setAccessibleName(text);
    }
}

void PendingRestartBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tick();
    // The check prevents a second subscription when show events repeat while one is already held.
    if (!m_ticking) {
        m_ticking = m_tick.subscribe(view::PageTick::second, [this] { tick(); });
    }
}

void PendingRestartBanner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Releasing the subscription stops the ticks while hidden; isCounting reports false from here
    // on.
    m_ticking.reset();
}

void PendingRestartBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card is inset from the left, top and right but reaches the bottom edge, matching the
    // layout margins.
    const QRectF card = QRectF(rect()).adjusted(kSideInset, kTopInset, -kSideInset, 0);
    QLinearGradient gradient(card.topLeft(), card.bottomRight());
    gradient.setColorAt(0, QColor(0xFF, 0x9F, 0x0A));
    gradient.setColorAt(1, QColor(0xF0, 0x6A, 0x00));
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(path, gradient);
}

} // namespace vigilex
