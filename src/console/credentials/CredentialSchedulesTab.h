#pragma once

#include "credentials/CredentialManager.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class CardFrame;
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
    QList<kit::CardFrame *> seasonSections() const { return m_seasonSections; }

private:
    void rebuildSeasons();
    kit::CardFrame *makeSeasonSection(const morvane::CredentialSchedule &schedule);
    void presentAddSeason();

    QPointer<morvane::CredentialManager> m_manager;
    bool m_showAddSeason = false;
    QPointer<AddSeasonSheet> m_sheet;
    QWidget *m_noSchedules = nullptr;
    QVBoxLayout *m_seasonsLayout = nullptr;
    QList<kit::CardFrame *> m_seasonSections;
};

} // namespace vigilex
