/*
 * A dialog for picking a restart time, bound to the commands model's pending restart schedule. Its
 * title and explanation come from the model's schedule target. The date field writes each change
 * to the model in UTC. Schedule starts the model's asynchronous scheduleRestart and closes the
 * dialog without waiting for it. Every close, accepted or rejected, ends the schedule in the
 * model. The Schedule button's enabled state is refreshed on each commands or lock change.
 */
#include "console/machine/RestartScheduleSheet.h"

#include "console/kit/Buttons.h"
#include "console/kit/Sheets.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/SectionParts.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex::machinepage {

RestartScheduleSheet::RestartScheduleSheet(MachineDetailModel &model, const QString &machineName, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    // With no target set in the model, a default-constructed target still gives the sheet its
    // texts.
    const RestartScheduleTarget target = model.commands().restartScheduleTarget().value_or(RestartScheduleTarget{});
    const QString title = restartSheetTitle(target);
    setObjectName(QStringLiteral("restartScheduleSheet"));
    setWindowTitle(title);
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addWidget(kit::sheetTitle(title, this));
    auto *caption = sectionLabel(QStringLiteral("restartCaption"), this);
    setLabelText(caption, restartSheetExplanation(target, machineName));
    kit::styleLabel(caption, kit::TextStyle::caption, kit::Foreground::secondary);
    caption->setWordWrap(true);
    column->addWidget(caption);
    auto *form = new QFormLayout();
    m_date = scheduleDateField(QStringLiteral("restartAt"), QStringLiteral("Restart at"),
                               model.commands().restartScheduleDate(), model.now(), this);
    form->addRow(QStringLiteral("Restart at"), m_date);
    column->addLayout(form);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(column, this, QStringLiteral("Schedule"), QStringLiteral("scheduleButton"), 8);
    m_schedule = buttons.confirm;
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_schedule, &QPushButton::clicked, this, [this] {
        // If scheduling is no longer allowed at click time, the click only resyncs the button and
        // the dialog stays open.
        if (!m_model.commands().canScheduleRestart()) {
            refreshEnabling();
            return;
        }
        // The coroutine is started and never awaited. It holds a QPointer and skips the call if
        // the commands model is already gone. accept runs at once, while the request may still be
        // pending.
        [](QPointer<MachineCommandsModel> commands) -> QCoro::Task<> {
            if (commands) {
                co_await commands->scheduleRestart();
            }
        }(QPointer<MachineCommandsModel>(&m_model.commands()));
        accept();
    });
    // finished is emitted for both accept and reject, so the schedule is ended either way.
    connect(this, &QDialog::finished, this, [this] { m_model.commands().endRestartSchedule(); });
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &date) { m_model.commands().setRestartScheduleDate(date.toUTC()); });
    connect(&m_model.commands(), &MachineCommandsModel::changed, this, &RestartScheduleSheet::refreshEnabling);
    connect(&m_model, &MachineDetailModel::lockChanged, this, &RestartScheduleSheet::refreshEnabling);
    refreshEnabling();
}

void RestartScheduleSheet::refreshEnabling()
{
    // On every refresh the field's earliest time is moved to the model's current time before the
    // button follows canScheduleRestart.
    moveEarliestToNow(m_date, m_model.now());
    m_schedule->setEnabled(m_model.commands().canScheduleRestart());
}

} // namespace vigilex::machinepage
