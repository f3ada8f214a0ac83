// The "Restart Schedule" section of the policy editor.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/DayChipRow.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

void PolicyEditorView::buildRestart(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(kit::titleLabel(restartTitle, parent));
    const RestartSchedule &schedule = m_model->policy().restartSchedule;
    QCheckBox *enabled = kit::toggle(enableRestart, schedule.enabled, QStringLiteral("restartEnabled"), parent);
    layout->addWidget(enabled);
    // Unlike the time and day edits below, the toggle calls the model directly, not inside
    // quietly, because whether the controls after it exist depends on this value.
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) { m_model->setRestartEnabled(on); });
    // A disabled schedule shows only the title and the toggle; the time and day controls are built
    // only while the stored schedule is enabled.
    if (!schedule.enabled) {
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(kit::textLabel(QStringLiteral("Restart at"), kit::TextStyle::callout, kit::Foreground::secondary,
                                  QStringLiteral("restartAtLabel"), parent));
    // The stored hour and minute go to the picker as they are, and "Restart at" serves as both the
    // label's text and the picker's accessible name.
    row->addWidget(timePicker(
        m_tools.clock, schedule.hour, schedule.minute, QStringLiteral("restartTime"), QStringLiteral("Restart at"),
        [this](const QTime &time) { quietly([&] { m_model->setRestartTime(time); }); }, parent));
    row->addStretch(1);
    layout->addLayout(row);
    // The chip row reads the days through the first function each time it asks, so it sees the
    // model's current mask rather than a copy from build time; it writes a new Weekdays mask
    // through the second.
    auto *days =
        new kit::DayChipRow([this] { return m_model->policy().restartSchedule.days; },
                            [this](Weekdays mask) { quietly([&] { m_model->setRestartDays(mask); }); }, parent);
    days->setObjectName(QStringLiteral("restartDays"));
    layout->addWidget(days, 0, Qt::AlignLeft);
}

} // namespace vigilex
