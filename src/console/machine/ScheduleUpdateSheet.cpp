/*
 * A modal sheet for choosing when one available update is installed. It shows the app, its version
 * and any release notes, along with a date field whose every change is written into the apps
 * model's scheduled date in UTC. "Schedule" is enabled by the model's canScheduleUpdate, which is
 * rechecked when the schedule or the lock changes and whenever refreshEnabling runs. Pressing it
 * starts a coroutine that asks the model to schedule; the sheet closes only if the request was
 * sent.
 */
#include "console/machine/ScheduleUpdateSheet.h"

#include "console/kit/Buttons.h"
#include "console/kit/Sheets.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineAppsModel.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/SectionParts.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex::machinepage {

ScheduleUpdateSheet::ScheduleUpdateSheet(MachineDetailModel &model, AvailableUpdate update, QWidget *parent)
    : QDialog(parent), m_model(model), m_update(std::move(update))
{
    setObjectName(QStringLiteral("scheduleUpdateSheet"));
    setWindowTitle(QStringLiteral("Schedule Update"));
    setAccessibleName(QStringLiteral("Schedule Update"));
    setMinimumSize(400, 300);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addWidget(kit::sheetTitle(QStringLiteral("Schedule Update"), this));
    auto *form = new QFormLayout();
    auto *app = sectionLabel(QStringLiteral("scheduleApp"), this);
    setLabelText(app, m_update.displayName());
    form->addRow(QStringLiteral("App"), app);
    auto *version = sectionLabel(QStringLiteral("scheduleVersion"), this);
    setLabelText(version, m_update.displayVersion());
    form->addRow(QStringLiteral("Version"), version);
    // Times from now on; a date that has passed meanwhile shows as now, which "Schedule" refuses.
    m_date = scheduleDateField(QStringLiteral("updateAt"), QStringLiteral("Update At"), m_model.apps().scheduledDate(),
                               m_model.now(), this);
    form->addRow(QStringLiteral("Update At"), m_date);
    column->addLayout(form);
    // A missing value and an empty text both skip the whole release-notes block.
    const QString notes = m_update.releaseNotes.value_or(QString());
    if (!notes.isEmpty()) {
        auto *title = sectionLabel(QStringLiteral("releaseNotesTitle"), this);
        setLabelText(title, QStringLiteral("Release Notes"));
        title->setFont(kit::textFont(kit::TextStyle::headline));
        column->addWidget(title);
        auto *body = sectionLabel(QStringLiteral("releaseNotes"), this);
        setLabelText(body, notes);
        body->setWordWrap(true);
        body->setFont(kit::textFont(kit::TextStyle::callout));
        column->addWidget(body);
    }
    column->addStretch(1);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(column, this, QStringLiteral("Schedule"), QStringLiteral("scheduleButton"), 8);
    m_schedule = buttons.confirm;
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_schedule, &QPushButton::clicked, this, &ScheduleUpdateSheet::schedule);
    // Every edit goes to the model in UTC; the model then emits scheduleChanged, which reaches
    // refreshEnabling once the connection below is made.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &date) { m_model.apps().setScheduledDate(date.toUTC()); });
    // The field may have moved the date up to now: the model schedules what the field shows.
    m_model.apps().setScheduledDate(m_date->dateTime().toUTC());
    // This is connected after the initial write above, so the call to refreshEnabling at the end
    // of the constructor sets the button's first state.
    connect(&m_model.apps(), &MachineAppsModel::scheduleChanged, this, &ScheduleUpdateSheet::refreshEnabling);
    connect(&m_model, &MachineDetailModel::lockChanged, this, &ScheduleUpdateSheet::refreshEnabling);
    refreshEnabling();
}

void ScheduleUpdateSheet::refreshEnabling()
{
    // The earliest selectable time moves forward first, so the enabling check sees the field as it
    // now stands.
    moveEarliestToNow(m_date, m_model.now());
    m_schedule->setEnabled(m_model.apps().canScheduleUpdate());
}

// The coroutine is given QPointers and a copy of the bundle identifier rather than this, so a
// sheet deleted while the request runs is not touched afterwards.
void ScheduleUpdateSheet::schedule()
{
    // The model checks again: a second press while the first request runs, or a date that has passed,
    // sends nothing.
    QPointer<ScheduleUpdateSheet> sheet(this);
    // The lambda is invoked at once and its task is not kept.
    [](QPointer<ScheduleUpdateSheet> sheet, QPointer<MachineAppsModel> apps, QString bundleId) -> QCoro::Task<> {
        if (!apps) {
            co_return;
        }
        const bool sent = co_await apps->scheduleUpdate(bundleId);
        if (sheet && sent) {
            // The sheet closes only when the model reports that the request was sent; otherwise it
            // stays open for another try.
            sheet->accept();
        }
    }(sheet, QPointer<MachineAppsModel>(&m_model.apps()), m_update.bundleId);
    // Runs right after the request starts, so the button reflects whatever the model reports while
    // the request is in flight.
    refreshEnabling();
}

} // namespace vigilex::machinepage
