/*
 * Shows the Collected Logs section: a header with a loading indicator and a "Collect Now" button,
 * one card per entry of shownLogs(appLogs) and an empty-state label. refreshLock() enables the
 * button from the page model's lock state. refreshLogs() updates the indicator and the empty label
 * on every change of the logs model, and rebuilds the cards only when the shown list differs from
 * m_shown. rebuildCards() replaces all cards and records the list it built. The constructor runs
 * all three once so the first paint matches both models.
 */
#include "console/machine/CollectedLogsSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex::machinepage {

CollectedLogsSection::CollectedLogsSection(MachineDetailModel &model, QWidget *parent)
    : QFrame(parent), m_model(model), m_logs(model.logsModel())
{
    setObjectName(QStringLiteral("section.collectedLogs"));
    setAccessibleName(QStringLiteral("Collected Logs"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Collected Logs"), QStringLiteral("doc.text.magnifyingglass"), this);
    header->addStretch(1);
    m_loading = new kit::BusyIndicator(14, this);
    m_loading->setObjectName(QStringLiteral("loadingLogs"));
    m_loading->setAccessibleName(QStringLiteral("Loading logs"));
    header->addWidget(m_loading);
    m_collect = new QPushButton(kit::symbolIcon(QStringLiteral("arrow.down.doc")), QStringLiteral("Collect Now"), this);
    m_collect->setObjectName(QStringLiteral("collectLogsButton"));
    m_collect->setAccessibleName(QStringLiteral("Collect Now"));
    m_collect->setFont(kit::textFont(kit::TextStyle::caption));
    m_collect->setAutoDefault(false);
    header->addWidget(m_collect);
    column->addLayout(header);
    m_cards = new QVBoxLayout();
    m_cards->setSpacing(8);
    column->addLayout(m_cards);
    m_empty = sectionLabel(QStringLiteral("logsEmpty"), this);
    setLabelText(m_empty, logsEmptyText());
    m_empty->setWordWrap(true);
    kit::styleLabel(m_empty, kit::TextStyle::caption, kit::Foreground::secondary);
    m_empty->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_empty);

    // The click only asks the logs model to collect; new entries come back through its changed
    // signal and refreshLogs().
    connect(m_collect, &QPushButton::clicked, this, [this] { m_logs.collectLogsNow(); });
    connect(&m_logs, &MachineLogsModel::changed, this, &CollectedLogsSection::refreshLogs);
    connect(&m_model, &MachineDetailModel::lockChanged, this, &CollectedLogsSection::refreshLock);
    refreshLock();
    refreshLogs();
    // refreshLogs() rebuilds only when the list differs from the empty m_shown. This call also
    // covers the case where it finds no difference and leaves the card stack and m_shown
    // untouched.
    rebuildCards();
}

void CollectedLogsSection::refreshLock()
{
    // A locked console queues nothing.
    m_collect->setEnabled(!m_model.isLocked());
}

void CollectedLogsSection::refreshLogs()
{
    m_loading->setVisible(m_logs.isLoadingLogs());
    // The empty state is judged on the full appLogs list, not on the trimmed list that shownLogs
    // returns.
    m_empty->setVisible(m_logs.appLogs().empty());
    // Skipping the rebuild when nothing shown changed keeps existing cards, including any mouse
    // text selection in a log body, across changes that only toggle loading.
    if (shownLogs(m_logs.appLogs()) != m_shown) {
        rebuildCards();
    }
}

void CollectedLogsSection::rebuildCards()
{
    // Deletes each card widget along with its labels and inner layouts before the new set is
    // built.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Stored before the cards are built, so the comparison in refreshLogs() always reflects
    // exactly what is on screen.
    m_shown = shownLogs(m_logs.appLogs());
    for (const AppLogEntry &entry : m_shown) {
        auto *card = new PlainCard(this);
        card->setObjectName(QStringLiteral("logCard"));
        card->setAccessibleName(entry.bundleId);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        auto *row = new QHBoxLayout();
        auto *source = sectionLabel(QStringLiteral("logSource"), card);
        setLabelText(source, entry.bundleId);
        QFont mono = kit::monospacedFont(kit::TextStyle::caption);
        mono.setBold(true);
        source->setFont(mono);
        row->addWidget(source);
        row->addStretch(1);
        auto *date = sectionLabel(QStringLiteral("logDate"), card);
        // createdAt is shown as the model delivers it; no date formatting happens here.
        setLabelText(date, entry.createdAt);
        kit::styleLabel(date, kit::TextStyle::caption2, kit::Foreground::tertiary);
        row->addWidget(date);
        column->addLayout(row);
        auto *body = sectionLabel(QStringLiteral("logText"), card);
        // The raw text goes through logBodyText() first; the height cap below then clips whatever
        // it returns.
        setLabelText(body, logBodyText(entry.logText));
        body->setWordWrap(true);
        body->setFont(kit::monospacedFont(kit::TextStyle::caption2));
        kit::setForegroundColor(body, kit::color(kit::Foreground::secondary));
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Wrapped lines count too: never more than eight lines high.
        body->setMaximumHeight(QFontMetrics(body->font()).lineSpacing() * kLogLines);
        column->addWidget(body);
        m_cards->addWidget(card);
    }
}

} // namespace vigilex::machinepage
