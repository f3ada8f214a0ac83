#pragma once

#include "console/alerts/LocationRulesModel.h"
#include "console/base/ViewEnvironment.h"

#include <QDialog>
#include <QHash>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vigilex::alerts {

// The location rules sheet: one card per location of the roster, where a location can be muted (1 hour,
// 24 hours, until turned back on) or single alert categories switched off for its notifications. Every
// change is written at once (LocationRulesModel); "Done" only closes the sheet. The machines without a
// location get a card with their count and a note, but no controls: no rule applies to them.
class LocationNotificationsView : public QDialog
{
    Q_OBJECT
public:
    LocationNotificationsView(ViewEnvironment environment, QWidget *parent = nullptr);

    LocationRulesModel &model() { return m_model; }
    const std::vector<Location> &locations() const { return m_locations; }
    // The card of a location code (named "locationCard"), or null.
    QWidget *card(const QString &code) const { return m_cards.value(code); }

private:
    void rebuildLocations();
    void fillCard(QWidget *card, const Location &location);
    QDateTime now() const;

    ViewEnvironment m_env;
    LocationRulesModel m_model;
    std::vector<Location> m_locations;
    QHash<QString, QWidget *> m_cards;
    QStackedWidget *m_content;
    QVBoxLayout *m_cardColumn;
    QPushButton *m_done;
};

} // namespace vigilex::alerts
