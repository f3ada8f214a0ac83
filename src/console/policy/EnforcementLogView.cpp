/*
 * Builds the enforcement log page. The header holds a title, a colored dot, the status text and
 * the remaining time; a divider follows, then a stack that shows either the log list or an empty
 * state. The list reads an EnforcementLogModel created here and draws each row with
 * LogRowDelegate, which puts a fixed time column beside word-wrapped message text. updateStatus
 * redraws the header from the engine on every pause or log change, and every minute through the
 * page tick. updateList switches the stack whenever the model inserts, removes or resets rows.
 */
#include "console/policy/EnforcementLogView.h"

#include "agent/enforcement/PolicyEngine.h"
#include "console/kit/ColorDot.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/EnforcementLogModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// sizeHint and paint both use these sizes. If they differed, rows would be measured for one layout
// and drawn in another.
constexpr int kLogTimeColumn = 80;
constexpr int kLogGap = 12;
constexpr int kLogRowPadding = 6;
constexpr int kLogSideMargin = 16;

// A log row: the time of day in a fixed 80-point column, then the message wrapped onto as many lines as it
// needs, both aligned to the top.
class LogRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the message wrapped to the width messageWidth gives, measured in the same
    // callout font paint uses, or the time line if that is taller, plus padding above and below.
    // The measuring rectangle is made very tall so the wrapped text is not cut off.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = messageWidth(option);
        const QFontMetrics message(kit::textFont(kit::TextStyle::callout));
        const QFontMetrics time(kit::monospacedFont(kit::TextStyle::caption));
        const QRect text = message.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap,
                                                index.data(EnforcementLogModel::MessageRole).toString());
        // The width hint adds back the time column, the gap and the side margins that messageWidth
        // took off.
        return {width + kLogTimeColumn + kLogGap + 2 * kLogSideMargin,
                std::max(text.height(), time.height()) + 2 * kLogRowPadding};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Draws the item's background through the style with the text cleared, so the style does
        // not also draw the message. Both texts are then drawn by hand below.
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        const QWidget *widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);
        // save and restore keep the font and pen changes from reaching any later painting with
        // this painter.
        painter->save();
        // Uses the same margins and padding as sizeHint, so the text falls inside the height
        // measured there.
        const QRect area = option.rect.adjusted(kLogSideMargin, kLogRowPadding, -kLogSideMargin, -kLogRowPadding);
        painter->setFont(kit::monospacedFont(kit::TextStyle::caption));
        painter->setPen(kit::color(kit::Foreground::secondary));
        painter->drawText(QRect(area.left(), area.top(), kLogTimeColumn, area.height()), Qt::AlignLeft | Qt::AlignTop,
                          index.data(EnforcementLogModel::TimeTextRole).toString());
        painter->setFont(kit::textFont(kit::TextStyle::callout));
        painter->setPen(option.palette.color(QPalette::Text));
        // The message starts after the time column and the gap. Its width matches what sizeHint
        // measured as long as the row is as wide as the viewport.
        const QRect message(area.left() + kLogTimeColumn + kLogGap, area.top(), area.width() - kLogTimeColumn - kLogGap,
                            area.height());
        painter->drawText(message, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          index.data(EnforcementLogModel::MessageRole).toString());
        painter->restore();
    }

private:
    // Uses the viewport's width when the option comes from an item view, and never less than 80.
    // Example: a 600-wide viewport leaves 600 - 80 - 12 - 32 = 476.
    static int messageWidth(const QStyleOptionViewItem &option)
    {
        int width = option.rect.width();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget)) {
            width = view->viewport()->width();
        }
        return std::max(80, width - kLogTimeColumn - kLogGap - 2 * kLogSideMargin);
    }
};

} // namespace

EnforcementLogView::EnforcementLogView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent),
      m_model(new EnforcementLogModel(environment.policyEngine, QTimeZone::systemTimeZone(), this))
{
    setObjectName(QStringLiteral("EnforcementLogView"));
    setAccessibleName(QStringLiteral("Enforcement Log"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("enforcementLogHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Enforcement Log"), header);
    title->setObjectName(QStringLiteral("enforcementLogTitle"));
    title->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    headerLayout->addWidget(title);
    headerLayout->addStretch(1);
    auto *status = new QHBoxLayout;
    status->setSpacing(4);
    // The dot starts with no color; updateStatus gives it its first one at the end of the
    // constructor.
    m_dot = new kit::ColorDot(QColor(), 8, header);
    m_dot->setObjectName(QStringLiteral("enforcementStatusDot"));
    m_statusText = kit::plainLabel(QStringLiteral("enforcementStatus"), header);
    kit::styleLabel(m_statusText, kit::TextStyle::callout);
    m_remaining = kit::plainLabel(QStringLiteral("enforcementRemaining"), header);
    kit::styleLabel(m_remaining, kit::TextStyle::callout, kit::Foreground::secondary);
    status->addWidget(m_dot, 0, Qt::AlignVCenter);
    status->addWidget(m_statusText);
    status->addWidget(m_remaining);
    headerLayout->addLayout(status);
    layout->addWidget(header);

    QFrame *divider = kit::divider(this);
    divider->setObjectName(QStringLiteral("enforcementLogDivider"));
    layout->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("enforcementLogList"));
    m_list->setAccessibleName(QStringLiteral("Enforcement Log"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LogRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows cannot be selected or edited: the page only reads the log.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Adjust, the items are laid out again when the view resizes, so wrapped rows are
    // measured again for the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // There is no horizontal scroll bar; messages wrap to the viewport's width instead.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setWordWrap(true);
    m_empty = new kit::EmptyStateView(EnforcementLogModel::emptyTitle, EnforcementLogModel::emptySymbol,
                                      EnforcementLogModel::emptyMessage, m_stack);
    m_empty->setObjectName(QStringLiteral("enforcementLogEmpty"));
    m_empty->setAccessibleName(EnforcementLogModel::emptyTitle);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    layout->addWidget(m_stack, 1);

    PolicyEngine &engine = environment.policyEngine;
    // updateStatus reads the engine afresh each time, so any one of these signals or the tick is
    // enough to redraw the header.
    connect(&engine, &PolicyEngine::pausedChanged, this, &EnforcementLogView::updateStatus);
    connect(&engine, &PolicyEngine::pauseResumeAtChanged, this, &EnforcementLogView::updateStatus);
    connect(&engine, &PolicyEngine::logChanged, this, &EnforcementLogView::updateStatus);
    // The time left of a timed pause counts down while the page is on screen.
    tickEvery(view::PageTick::minute, [this] { updateStatus(); });
    // updateList follows the model's own signals, not the engine's, so it runs once the model has
    // already changed its rows.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &EnforcementLogView::updateList);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &EnforcementLogView::updateList);
    connect(m_model, &QAbstractItemModel::modelReset, this, &EnforcementLogView::updateList);
    // Both run once so the page is right before any signal arrives.
    updateStatus();
    updateList();
}

void EnforcementLogView::updateStatus()
{
    const PolicyEngine &engine = environment().policyEngine;
    const EnforcementStatus status = enforcementStatus(engine.isPaused(), engine.pauseRemainingText());
    // The dot is orange while paused and green while running.
    m_dot->setColor(kit::color(status.paused ? kit::SystemColor::orange : kit::SystemColor::green));
    m_statusText->setText(status.text);
    m_statusText->setAccessibleName(status.text);
    m_remaining->setText(status.remaining);
    m_remaining->setAccessibleName(status.remaining);
    // The remaining label is hidden when it is empty, so a pause until resumed leaves no gap after
    // the status text.
    m_remaining->setVisible(!status.remaining.isEmpty());
}

void EnforcementLogView::updateList()
{
    // Shows the list while the model has rows, and the empty state otherwise. The cast gives the
    // two branches a common pointer type.
    m_stack->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
}

} // namespace vigilex
