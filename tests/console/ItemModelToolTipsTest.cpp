// The tool tips of the item models that show outside text: a name, a path or a title from the fleet or the
// disk shows as its characters, markup and "&" included.
#include "console/alerts/AlertListModel.h"
#include "console/fleet/PayloadListModel.h"
#include "console/software/InstalledAppsTableModel.h"

#include "ConsoleTestHelpers.h"

#include <functional>

namespace vigilex {
namespace {

TEST(ItemModelToolTips, OutsideTextShowsAsItsCharacters)
{
    const QString texts[] = {
        QStringLiteral("A & B"),
        QStringLiteral("<b>Booth</b> &amp; <img src=\"x.png\">"),
        QStringLiteral("/opt/<i>Kiosk</i> & Print.app"),
        QStringLiteral("/opt/My  App.app"),
    };
    const auto now = [] { return test::kNow; };
    struct Model
    {
        const char *name;
        // The tool tip of the row that shows `text`.
        std::function<QString(const QString &text)> tipOf;
    };
    const Model models[] = {
        {"installed apps, path column",
         [&](const QString &text) {
             software::InstalledAppsTableModel model(now);
             InstalledApp app;
             app.bundleId = QStringLiteral("com.example.kiosk");
             app.name = QStringLiteral("Kiosk");
             app.path = text;
             model.setApps({app});
             return model.index(0, software::InstalledAppsTableModel::pathColumn).data(Qt::ToolTipRole).toString();
         }},
        {"fleet payloads",
         [](const QString &text) {
             PayloadListModel model;
             RemotePayload payload;
             payload.name = text;
             payload.targetPath = QStringLiteral("/srv/config");
             model.setPayloads({payload});
             return model.index(0).data(Qt::ToolTipRole).toString();
         }},
        {"fleet alerts",
         [&](const QString &text) {
             alerts::AlertListModel model(now);
             FleetAlert alert;
             alert.id = 1;
             alert.serial = QStringLiteral("C02-BOOTH");
             alert.title = text;
             model.setAlerts({}, {alert});
             return model.index(0).data(Qt::ToolTipRole).toString();
         }},
    };
    for (const Model &model : models) {
        for (const QString &text : texts) {
            const QString tip = model.tipOf(text);
            EXPECT_EQ(test::shownToolTip(tip), text) << model.name << ": " << tip.toStdString();
        }
    }
}

} // namespace
} // namespace vigilex
