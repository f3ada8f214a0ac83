/*
 * Shows the App Scout card, built from the status model's latest telemetry snapshot. Each status
 * change reduces the snapshot to a scoutcards::AppScout value, and the content widgets are rebuilt
 * only when that value differs from m_shown. rebuild() throws away every child of m_content and
 * lays out, in fixed order, up to four blocks: the active app with an optional URL row, a warning
 * for apps that do not respond, the running-app count with one line per app, and an empty-state
 * text. Which blocks appear is decided entirely by the fields of the AppScout value.
 */
#include "console/machine/AppScoutSection.h"

#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/SectionParts.h"
#include "console/machine/ValueRowList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

using scoutcards::Tone;

AppScoutSection::AppScoutSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.appScout"), QStringLiteral("App Scout"),
                  QStringLiteral("app.badge.checkmark"), parent),
      m_model(model)
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("appScoutContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    body()->addWidget(m_content);
    // Connected before the first refresh() so that no status change made after construction is
    // missed. The direct call covers a snapshot that is already present.
    connect(&model.status(), &MachineStatusModel::changed, this, &AppScoutSection::refresh);
    refresh();
}

void AppScoutSection::refresh()
{
    const std::optional<DeviceTelemetrySnapshot> &snapshot = m_model.status().telemetry();
    // Without a snapshot, the last built content stays as it is. Before any snapshot arrives,
    // nothing is built at all.
    if (!snapshot) {
        return;
    }
    scoutcards::AppScout scout = scoutcards::appScout(*snapshot);
    // m_built is needed because a default m_shown could equal the first computed value; the
    // comparison alone would then skip the first build, and the empty-state text would never
    // appear.
    if (m_built && scout == m_shown) {
        return;
    }
    m_shown = std::move(scout);
    m_built = true;
    rebuild();
}

void AppScoutSection::rebuild()
{
    QLayout *column = m_content->layout();
    // Removes every item from the column and deletes its widget together with that widget's
    // children; deleting a null widget from a non-widget item does nothing.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The URL row sits inside the active-app block, so a browser URL is shown only when an active
    // app is present too.
    if (m_shown.activeApp) {
        auto *front = new QWidget(m_content);
        front->setObjectName(QStringLiteral("appScoutFront"));
        auto *rows = new QVBoxLayout(front);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        auto *active = new ValueRowList(QStringLiteral("appScoutActive"), front);
        active->setRows({{QStringLiteral("Active App"), *m_shown.activeApp, Tone::primary}});
        rows->addWidget(active);
        if (m_shown.browserURL) {
            auto *urlRow = new QHBoxLayout();
            auto *label = sectionLabel(QStringLiteral("rowLabel"), front);
            kit::styleLabel(label, kit::TextStyle::callout, kit::Foreground::secondary);
            setLabelText(label, QStringLiteral("URL"));
            urlRow->addWidget(label);
            urlRow->addStretch(1);
            // Middle elision keeps both the host at the start and the last path segment at the end
            // of a long address visible.
            auto *url = new kit::ElidedLabel(*m_shown.browserURL, Qt::ElideMiddle, front);
            url->setObjectName(QStringLiteral("appScoutURL"));
            kit::styleLabel(url, kit::TextStyle::callout, kit::color(kit::SystemColor::blue));
            urlRow->addWidget(url, 1);
            rows->addLayout(urlRow);
        }
        column->addWidget(front);
    }
    if (m_shown.hungText) {
        auto *hung = new QWidget(m_content);
        hung->setObjectName(QStringLiteral("appScoutHung"));
        auto *row = new QHBoxLayout(hung);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new kit::SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                            kit::color(kit::SystemColor::red),
                                            kit::designPointSize(kit::TextStyle::caption), hung));
        auto *text = sectionLabel(QStringLiteral("appScoutHungText"), hung);
        text->setWordWrap(true);
        kit::styleLabel(text, kit::TextStyle::caption, kit::color(kit::SystemColor::red));
        setLabelText(text, *m_shown.hungText);
        row->addWidget(text, 1);
        column->addWidget(hung);
    }
    // The per-app lines are built only when a running count is present; entries in m_shown.running
    // are ignored without it.
    if (m_shown.runningCount) {
        auto *running = new QWidget(m_content);
        running->setObjectName(QStringLiteral("appScoutRunning"));
        auto *rows = new QVBoxLayout(running);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        auto *count = new ValueRowList(QStringLiteral("appScoutRunningCount"), running);
        count->setRows({{QStringLiteral("Running Apps"), *m_shown.runningCount, Tone::primary}});
        rows->addWidget(count);
        for (const scoutcards::RunningAppRow &app : m_shown.running) {
            auto *line = new QWidget(running);
            line->setObjectName(QStringLiteral("runningApp"));
            // The bundle id is used as the accessible name so each line can be told apart even
            // when two apps share a display name.
            line->setAccessibleName(app.bundleId);
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            row->addWidget(new kit::ColorDot(kit::color(kit::SystemColor::green), 6, line));
            auto *name = sectionLabel(QStringLiteral("runningAppName"), line);
            kit::styleLabel(name, kit::TextStyle::caption, kit::Foreground::secondary);
            setLabelText(name, app.name);
            row->addWidget(name);
            row->addStretch(1);
            auto *id = sectionLabel(QStringLiteral("runningAppId"), line);
            id->setFont(kit::monospacedFont(kit::TextStyle::caption2));
            kit::setForegroundColor(id, kit::color(kit::Foreground::tertiary));
            setLabelText(id, app.bundleId);
            row->addWidget(id);
            rows->addWidget(line);
        }
        column->addWidget(running);
    }
    // showEmpty is its own flag from the scout rules, not derived here from the other blocks being
    // absent.
    if (m_shown.showEmpty) {
        auto *empty = sectionLabel(QStringLiteral("appScoutEmpty"), m_content);
        kit::styleLabel(empty, kit::TextStyle::callout, kit::Foreground::secondary);
        setLabelText(empty, scoutcards::noAppActivityText());
        column->addWidget(empty);
    }
}

} // namespace vigilex::machinepage
