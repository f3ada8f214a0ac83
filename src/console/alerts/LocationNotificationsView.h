#pragma once

#include "console/alerts/LocationRulesModel.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>

#include <functional>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex {

class FleetSettingsStore;
class MachineRosterProvider;

namespace alerts {

// The location rules sheet: one card per location of the roster, where a location can be muted (1 hour,
// 24 hours, until turned back on) or single alert categories switched off for its notifications. Every
// change is written at once (LocationRulesModel); "Done" only closes the sheet. The machines without a
// location get a card with their count and a note, but no controls: no rule applies to them. The rules are
// kept in `store`; the locations come from `roster`; `now` tells the time of a mute.
class LocationNotificationsView : public QDialog
{
    Q_OBJECT
public:
    using Now = std::function<QDateTime()>;
    LocationNotificationsView(FleetSettingsStore &store, MachineRosterProvider &roster, Now now,
                              QWidget *parent = nullptr);

    LocationRulesModel &model() { return m_model; }
    const std::vector<Location> &locations() const { return m_locations; }
    // The card of a location code (named "locationCard"), or null.
    QWidget *card(const QString &code) const { return m_cards.value(code); }

private:
    void rebuildLocations();
    void fillCard(QWidget *card, const Location &location);
    QDateTime now() const { return m_now(); }

    MachineRosterProvider &m_roster;
    Now m_now;
    LocationRulesModel m_model;
    std::vector<Location> m_locations;
    QHash<QString, QWidget *> m_cards;
    QStackedWidget *m_content;
    QVBoxLayout *m_cardColumn;
    QPushButton *m_done;
};

} // namespace alerts
} // namespace vigilex
