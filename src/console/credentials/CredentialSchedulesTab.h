#pragma once

#include "credentials/CredentialManager.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace vigilex {

namespace kit {
class CardFrame;
class GroupedForm;
} // namespace kit

class AddSeasonSheet;

// The seasons of the credential manager: an explanation with "+ Add Season", a note while there are none,
// and one row per season (set name, date range, "Yearly" or year badge, priority, remove). Follows the
// manager's changes; adds and removes through it.
//
// Named children: "seasonsExplanation", "addSeasonButton", "noSchedulesSection" (with "noSchedulesLabel"),
// one "seasonSection" per season (property "scheduleId"; inside: "seasonName", "seasonRange",
// "seasonBadge", "seasonPriority", "removeSeasonButton").
class CredentialSchedulesTab : public QWidget
{
    Q_OBJECT
public:
    explicit CredentialSchedulesTab(morvane::CredentialManager *manager, QWidget *parent = nullptr);

    bool isAddSeasonShown() const { return m_showAddSeason; }
    AddSeasonSheet *addSeasonSheet() const;
    QList<kit::CardFrame *> seasonSections() const;

private:
    void rebuildSeasons();
    kit::CardFrame *makeSeasonSection(const morvane::CredentialSchedule &schedule);
    void presentAddSeason();

    QPointer<morvane::CredentialManager> m_manager;
    bool m_showAddSeason = false;
    QPointer<AddSeasonSheet> m_sheet;
    kit::GroupedForm *m_form = nullptr;
    QWidget *m_noSchedules = nullptr;
};

} // namespace vigilex
