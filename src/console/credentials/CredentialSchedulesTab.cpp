#include "console/credentials/CredentialSchedulesTab.h"

#include "console/credentials/AddSeasonSheet.h"
#include "console/credentials/SeasonViewsModel.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

CredentialSchedulesTab::CredentialSchedulesTab(morvane::CredentialManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("CredentialSchedulesTab"));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);

    // 1. Explanation and the add button.
    auto *intro = new kit::CardFrame(QString(), content);
    auto *explanation = new QLabel(SeasonViewsModel::explanationText(), intro);
    explanation->setObjectName(QStringLiteral("seasonsExplanation"));
    explanation->setWordWrap(true);
    kit::styleLabel(explanation, kit::TextStyle::caption, kit::Foreground::secondary);
    intro->addWidget(explanation);
    auto *addRow = new QHBoxLayout();
    addRow->addStretch(1);
    auto *addButton = new QPushButton(SeasonViewsModel::addSeasonButtonTitle(), intro);
    addButton->setObjectName(QStringLiteral("addSeasonButton"));
    addButton->setFont(kit::textFont(kit::TextStyle::caption));
    addButton->setAutoDefault(false);
    connect(addButton, &QPushButton::clicked, this, &CredentialSchedulesTab::presentAddSeason);
    addRow->addWidget(addButton);
    intro->contentLayout()->addLayout(addRow);
    form->addWidget(intro);

    // 2. No seasons.
    auto *none = new kit::CardFrame(QString(), content);
    none->setObjectName(QStringLiteral("noSchedulesSection"));
    auto *noneLabel = new QLabel(SeasonViewsModel::noSchedulesText(), none);
    noneLabel->setObjectName(QStringLiteral("noSchedulesLabel"));
    noneLabel->setWordWrap(true);
    noneLabel->setContentsMargins(0, 4, 0, 4);
    kit::styleLabel(noneLabel, kit::TextStyle::caption, kit::Foreground::secondary);
    none->addWidget(noneLabel);
    m_noSchedules = none;
    form->addWidget(none);

    // 3. One section per season.
    auto *seasons = new QWidget(content);
    m_seasonsLayout = new QVBoxLayout(seasons);
    m_seasonsLayout->setContentsMargins(0, 0, 0, 0);
    m_seasonsLayout->setSpacing(12);
    form->addWidget(seasons);
    form->addStretch(1);
    scroll->setWidget(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    if (m_manager) {
        connect(m_manager, &morvane::CredentialManager::schedulesChanged, this,
                &CredentialSchedulesTab::rebuildSeasons);
    }
    rebuildSeasons();
}

void CredentialSchedulesTab::rebuildSeasons()
{
    // The old sections may hold the button whose click led here: hide them now, delete them later.
    for (kit::CardFrame *section : std::as_const(m_seasonSections)) {
        section->hide();
        m_seasonsLayout->removeWidget(section);
        section->deleteLater();
    }
    m_seasonSections.clear();
    const QList<morvane::CredentialSchedule> schedules =
        m_manager ? m_manager->schedules() : QList<morvane::CredentialSchedule>();
    m_noSchedules->setVisible(schedules.isEmpty());
    for (const morvane::CredentialSchedule &schedule : schedules) {
        kit::CardFrame *section = makeSeasonSection(schedule);
        m_seasonsLayout->addWidget(section);
        m_seasonSections << section;
    }
}

kit::CardFrame *CredentialSchedulesTab::makeSeasonSection(const morvane::CredentialSchedule &schedule)
{
    auto *section = new kit::CardFrame(QString(), this);
    section->setObjectName(QStringLiteral("seasonSection"));
    section->setProperty("scheduleId", schedule.id);
    auto *row = new QHBoxLayout();
    row->setSpacing(8);

    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    auto *name = new QLabel(schedule.credentialSetName, section);
    name->setObjectName(QStringLiteral("seasonName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(kit::systemFont(13, QFont::Medium));
    kit::setForegroundColor(name, kit::labelColor());
    auto *range = new QLabel(SeasonViewsModel::rangeText(schedule), section);
    range->setObjectName(QStringLiteral("seasonRange"));
    range->setTextFormat(Qt::PlainText);
    kit::styleLabel(range, kit::TextStyle::caption, kit::Foreground::secondary);
    column->addWidget(name);
    column->addWidget(range);
    row->addLayout(column);
    row->addStretch(1);

    if (const std::optional<QString> badgeText = SeasonViewsModel::badgeText(schedule)) {
        auto *badge = new kit::CapsuleBadge(*badgeText, section);
        badge->setObjectName(QStringLiteral("seasonBadge"));
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto *priority = new QLabel(SeasonViewsModel::priorityText(schedule), section);
    priority->setObjectName(QStringLiteral("seasonPriority"));
    priority->setFont(kit::monospacedFont(kit::TextStyle::caption2));
    kit::setForegroundColor(priority, kit::tertiaryLabelColor());
    row->addWidget(priority, 0, Qt::AlignVCenter);

    auto *remove = new QToolButton(section);
    remove->setObjectName(QStringLiteral("removeSeasonButton"));
    remove->setAutoRaise(true);
    remove->setIcon(kit::symbolIcon(QStringLiteral("trash"), kit::systemRed()));
    const int side = kit::symbolPixelSize(kit::designPointSize(kit::TextStyle::caption));
    remove->setIconSize(QSize(side, side));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setCursor(Qt::PointingHandCursor);
    const QUuid id = schedule.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
        if (m_manager) {
            m_manager->removeSchedule(id);
        }
    });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    section->contentLayout()->addLayout(row);
    return section;
}

AddSeasonSheet *CredentialSchedulesTab::addSeasonSheet() const
{
    return m_sheet.data();
}

void CredentialSchedulesTab::presentAddSeason()
{
    QStringList names;
    if (m_manager) {
        for (const morvane::CredentialSet &set : m_manager->currentSets()) {
            names << set.name;
        }
    }
    QPointer<morvane::CredentialManager> manager = m_manager;
    auto *sheet = new AddSeasonSheet(names, [manager](const morvane::CredentialSchedule &schedule) {
        if (manager) {
            manager->addSchedule(schedule);
        }
    }, this);
    m_sheet = sheet;
    m_showAddSeason = true;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet) {
            m_showAddSeason = false;
        }
    });
    sheet->open();
}

} // namespace vigilex
