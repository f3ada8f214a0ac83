/*
 * Shows the manager's seasons in a GroupedForm. Two fixed sections, the intro with its add button
 * and the no-seasons note, are built once. The season sections are made again from the manager's
 * list by rebuildSeasons on every schedulesChanged. Each season's remove button calls
 * removeSchedule with that season's id. "+ Add Season" opens an AddSeasonSheet whose result goes
 * to addSchedule. m_manager is a QPointer, and each path checks it: a missing or destroyed manager
 * means no seasons and no actions.
 */
#include "console/credentials/CredentialSchedulesTab.h"

#include "console/credentials/AddSeasonSheet.h"
#include "console/credentials/SeasonViewsModel.h"
#include "console/kit/Buttons.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/CardFrame.h"
#include "console/kit/GroupedForm.h"
#include "console/kit/Palette.h"
#include "console/kit/Sheets.h"
#include "console/kit/TextStyles.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

CredentialSchedulesTab::CredentialSchedulesTab(morvane::CredentialManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("CredentialSchedulesTab"));
    // Every card is parented to the form's content widget.
    m_form = new kit::GroupedForm(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);
    QWidget *content = m_form->content();

    // 1. Explanation and the add button.
    auto *intro = new kit::CardFrame(QString(), content);
    auto *explanation = new QLabel(SeasonViewsModel::explanationText(), intro);
    explanation->setObjectName(QStringLiteral("seasonsExplanation"));
    explanation->setWordWrap(true);
    kit::styleLabel(explanation, kit::TextStyle::caption, kit::Foreground::secondary);
    intro->addWidget(explanation);
    auto *addRow = new QHBoxLayout();
    addRow->addStretch(1);
    auto *addButton =
        kit::captionButton(SeasonViewsModel::addSeasonButtonTitle(), QStringLiteral("addSeasonButton"), intro);
    connect(addButton, &QPushButton::clicked, this, &CredentialSchedulesTab::presentAddSeason);
    addRow->addWidget(addButton);
    intro->contentLayout()->addLayout(addRow);
    m_form->addSection(intro);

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
    m_form->addSection(none);

    // 3. One section per season (rebuilt from the manager's list).
    if (m_manager) {
        connect(m_manager, &morvane::CredentialManager::schedulesChanged, this,
                &CredentialSchedulesTab::rebuildSeasons);
    }
    rebuildSeasons();
}

void CredentialSchedulesTab::rebuildSeasons()
{
    const QList<morvane::CredentialSchedule> schedules =
        m_manager ? m_manager->schedules() : QList<morvane::CredentialSchedule>();
    // The no-seasons note is a fixed section that is only shown or hidden, never rebuilt.
    m_noSchedules->setVisible(schedules.isEmpty());
    QList<kit::CardFrame *> sections;
    for (const morvane::CredentialSchedule &schedule : schedules) {
        sections << makeSeasonSection(schedule);
    }
    // The new cards become the form's rebuilt sections, which seasonSections reads back.
    m_form->setRebuiltSections(sections);
}

QList<kit::CardFrame *> CredentialSchedulesTab::seasonSections() const
{
    return m_form->rebuiltSections();
}

kit::CardFrame *CredentialSchedulesTab::makeSeasonSection(const morvane::CredentialSchedule &schedule)
{
    auto *section = new kit::CardFrame(QString(), m_form->content());
    section->setObjectName(QStringLiteral("seasonSection"));
    // The scheduleId property ties each card to its season.
    section->setProperty("scheduleId", schedule.id);
    auto *row = new QHBoxLayout();
    row->setSpacing(8);

    auto *column = new QVBoxLayout();
    column->setSpacing(2);
    auto *name = new QLabel(schedule.credentialSetName, section);
    name->setObjectName(QStringLiteral("seasonName"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(kit::systemFont(13, QFont::Medium));
    kit::setForegroundColor(name, kit::color(kit::Foreground::primary));
    auto *range = new QLabel(SeasonViewsModel::rangeText(schedule), section);
    range->setObjectName(QStringLiteral("seasonRange"));
    range->setTextFormat(Qt::PlainText);
    kit::styleLabel(range, kit::TextStyle::caption, kit::Foreground::secondary);
    column->addWidget(name);
    column->addWidget(range);
    row->addLayout(column);
    row->addStretch(1);

    // A season gets a badge only when badgeText returns a value.
    if (const std::optional<QString> badgeText = SeasonViewsModel::badgeText(schedule)) {
        auto *badge = new kit::CapsuleBadge(*badgeText, section);
        badge->setObjectName(QStringLiteral("seasonBadge"));
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto *priority = new QLabel(SeasonViewsModel::priorityText(schedule), section);
    priority->setObjectName(QStringLiteral("seasonPriority"));
    priority->setFont(kit::monospacedFont(kit::TextStyle::caption2));
    kit::setForegroundColor(priority, kit::color(kit::Foreground::tertiary));
    row->addWidget(priority, 0, Qt::AlignVCenter);

    auto *remove = kit::plainSymbolButton(QString(), QStringLiteral("trash"), kit::color(kit::SystemColor::red),
                                          QStringLiteral("removeSeasonButton"), section);
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    // The id is copied so the remove lambda does not hold a reference to the loop's schedule.
    const QUuid id = schedule.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
        // The manager is checked when the button is clicked, not when the card is built.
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
    if (!m_manager) {
        return; // the manager is gone: there is nothing to add a season to
    }
    QStringList names;
    // The set names are a snapshot taken when the sheet opens. Sets added while it is open do not
    // appear in it.
    for (const morvane::CredentialSet &set : m_manager->currentSets()) {
        names << set.name;
    }
    // This year, in local time, from the manager's clock.
    const QDateTime now = m_manager->clock().now();
    // The year follows the local date. For example, 23:30 UTC on the last day of a year, on a
    // clock two hours ahead, is already the next year locally, so the sheet starts with the next
    // year.
    const int currentYear = now.toLocalTime().date().year();
    // The add lambda captures its own QPointer and not this, so when it runs it checks only
    // whether the manager still exists.
    QPointer<morvane::CredentialManager> manager = m_manager;
    auto *sheet = new AddSeasonSheet(
        names, currentYear,
        [manager](const morvane::CredentialSchedule &schedule) {
            if (manager) {
                manager->addSchedule(schedule);
            }
        },
        this);
    // isAddSeasonShown and addSeasonSheet read the two members handed to kit::presentSheet here.
    kit::presentSheet(this, sheet, m_sheet, m_showAddSeason);
}

} // namespace vigilex
