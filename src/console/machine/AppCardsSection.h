#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/SectionParts.h"

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;
class QWidget;

namespace vigilex {

class KnownAppCatalogue;

namespace kit {
class BusyIndicator;
class CapsuleBadge;
class ColorDot;
class ElidedLabel;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// What the app cards ask of the page: the questions and sheets are the page's.
struct AppCardCallbacks
{
    std::function<void(const QString &bundleId)> confirmRestartApp;
    std::function<void(const AvailableUpdate &update)> scheduleUpdate;
    std::function<void(const RestartScheduleTarget &target)> scheduleRestart;
};

// The feedback row of a card: a mark (or the progress indicator) and the text.
class AppFeedbackRow : public QWidget
{
    Q_OBJECT
public:
    AppFeedbackRow(int maximumLines, bool marks, QWidget *parent = nullptr);
    // Shows an app's entry; hidden without one.
    void show(const std::optional<QString> &text, bool inFlight);
    QString text() const;

private:
    bool m_marks;
    kit::SymbolLabel *m_mark;
    kit::BusyIndicator *m_progress;
    QLabel *m_text;
};

// One card of "Running Apps": a fleet status row.
class RunningAppCard : public TintedCard
{
    Q_OBJECT
public:
    RunningAppCard(MachineDetailModel &model, const KnownAppCatalogue &catalogue, const AppCardCallbacks &callbacks,
                   QWidget *parent = nullptr);
    void show(const FleetAppStatus &app);

private:
    MachineDetailModel &m_model;
    const KnownAppCatalogue &m_catalogue;
    const AppCardCallbacks &m_callbacks;
    QString m_app;
    kit::ColorDot *m_dot;
    kit::ElidedLabel *m_name;
    PopupMenuButton *m_menu;
    QLabel *m_version;
    QWidget *m_uptimeRow;
    QLabel *m_uptime;
    QWidget *m_lastSeenColumn;
    QLabel *m_lastSeenPhrase;
    QLabel *m_lastSeenRaw;
    AppFeedbackRow *m_feedback;
};

// "Running Apps": one card per app of the machine's fleet status, in its order.
class RunningAppsSection : public QFrame
{
    Q_OBJECT
public:
    RunningAppsSection(MachineDetailModel &model, const KnownAppCatalogue &catalogue, AppCardCallbacks callbacks,
                       QWidget *parent = nullptr);
    AppCardGrid *grid() const { return m_grid; }
    void refresh(MachineDetailModel::Parts parts);

private:
    MachineDetailModel &m_model;
    AppCardCallbacks m_callbacks;
    AppCardGrid *m_grid;
};

// One card of "Installed Apps": an app the machine reported.
class InstalledAppCard : public TintedCard
{
    Q_OBJECT
public:
    InstalledAppCard(MachineDetailModel &model, const AppCardCallbacks &callbacks, QWidget *parent = nullptr);
    void show(const RemoteInstalledApp &app);

private:
    void run(AppAction::Kind kind);

    MachineDetailModel &m_model;
    const AppCardCallbacks &m_callbacks;
    RemoteInstalledApp m_app;
    std::optional<AvailableUpdate> m_pending;
    std::vector<AppAction> m_actions;
    kit::ColorDot *m_dot;
    kit::ElidedLabel *m_name;
    kit::CapsuleBadge *m_updateBadge;
    kit::CapsuleBadge *m_quavBadge;
    PopupMenuButton *m_menu;
    QLabel *m_version;
    kit::SymbolLabel *m_arrow;
    QLabel *m_newVersion;
    QLabel *m_notes;
    QLabel *m_size;
    QLabel *m_running;
    AppFeedbackRow *m_feedback;
};

// "Installed Apps" of the Software tab: one card per reported app, in the server's order.
class InstalledAppsSection : public QFrame
{
    Q_OBJECT
public:
    InstalledAppsSection(MachineDetailModel &model, AppCardCallbacks callbacks, QWidget *parent = nullptr);
    AppCardGrid *grid() const { return m_grid; }
    void refresh(MachineDetailModel::Parts parts);

private:
    MachineDetailModel &m_model;
    AppCardCallbacks m_callbacks;
    QLabel *m_count;
    AppCardGrid *m_grid;
};

} // namespace machinepage
} // namespace vigilex
