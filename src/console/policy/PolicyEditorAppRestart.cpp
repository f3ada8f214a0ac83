// The "App Restart Rules" section of the policy editor: one card per rule.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"
#include "console/policy/PolicyWarningLine.h"
#include "console/roster/AppSearchSelector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

// Builds the policy editor's section for app restart rules: a header with an add button, a note
// when the policy has none, and one card per rule in the model's current policy. Each card starts
// from the rule as stored and sends every edit to the model by the rule's id, or by the rule's and
// a restart time's ids. The cards keep no rule data of their own: when they need current values,
// they look the rule up again in the model. Edits that change which rows a card has go to the
// model directly; these are adding or removing a rule or a time, and changing the trigger or the
// interval. The other edits go through quietly.
void PolicyEditorView::buildAppRestart(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, appRestartTitle, parent);
    QPushButton *add = addButton(QStringLiteral("Add Rule"), QStringLiteral("Add App Restart Rule"),
                                 QStringLiteral("addAppRestartRule"), parent);
    header->addWidget(add);
    // The handler only adds the rule to the model's policy and makes no card itself.
    connect(add, &QPushButton::clicked, this, [this] { m_model->addAppRestartRule(); });
    // The note and the cards never appear together, because with an empty list the note is all
    // there is below the header.
    if (m_model->policy().appRestartRules.empty()) {
        layout->addWidget(kit::textLabel(noAppRestartRules, kit::TextStyle::subheadline, kit::Foreground::secondary,
                                         QStringLiteral("noAppRestartRules"), parent));
    }
    for (const AppRestartRule &rule : m_model->policy().appRestartRules) {
        layout->addWidget(appRestartCard(rule, parent));
    }
}

// Builds one rule's card from its stored values. From top to bottom it holds the app picker and
// delete button, then the mode row, then either the interval warning or the scheduled times and
// days, depending on the trigger, and last the memory limit.
QWidget *PolicyEditorView::appRestartCard(const AppRestartRule &rule, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("appRestartRule"), parent);
    // The id is copied out because the lambdas below outlive this call, and `rule` refers into the
    // model's list, which later edits change.
    const QUuid id = rule.id;
    auto *top = new QHBoxLayout;
    // An empty bundle id becomes an empty list, so the picker starts with nothing selected.
    auto *app = m_tools.appPicker(rule.bundleId.isEmpty() ? QStringList() : QStringList{rule.bundleId}, true, frame);
    app->setObjectName(QStringLiteral("restartApp"));
    // The picker's whole selection list goes to the model under the rule's id, inside quietly,
    // since the chosen app changes no rows of the card.
    connect(app, &AppSearchSelector::selectionChanged, this,
            [this, id](const QStringList &ids) { quietly([&] { m_model->setAppRestartApp(id, ids); }); });
    top->addWidget(app, 1, Qt::AlignTop);
    QToolButton *remove =
        trashButton(QStringLiteral("Delete app restart rule"), QStringLiteral("deleteAppRestartRule"), frame);
    top->addWidget(remove, 0, Qt::AlignTop);
    frame->contentLayout()->addLayout(top);
    // Removal is sent directly, not through quietly, because the card itself has to go.
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeAppRestartRule(id); });

    auto *modes = new QHBoxLayout;
    modes->setSpacing(16);
    modes->addWidget(kit::textLabel(QStringLiteral("Restart"), kit::TextStyle::callout, kit::Foreground::secondary,
                                    QStringLiteral("restartLabel"), frame));
    auto *trigger = new QComboBox(frame);
    trigger->setObjectName(QStringLiteral("restartTrigger"));
    trigger->setAccessibleName(QStringLiteral("Restart trigger"));
    trigger->setFixedWidth(150);
    // Items go in a fixed order, interval then scheduled, and each stores its trigger as an int,
    // so the handler can turn the chosen item back into a Trigger.
    for (const auto t : {AppRestartRule::Trigger::interval, AppRestartRule::Trigger::scheduled}) {
        trigger->addItem(triggerLabel(t), int(t));
    }
    // The index follows that fixed order: interval is item 0, and any other trigger shows as item
    // 1.
    trigger->setCurrentIndex(rule.trigger == AppRestartRule::Trigger::interval ? 0 : 1);
    modes->addWidget(trigger);
    // QComboBox::activated fires only on a user's choice, so setting the index above writes
    // nothing back. The trigger is written outside quietly because it decides whether the card has
    // interval rows or scheduled rows.
    connect(trigger, &QComboBox::activated, this, [this, id, trigger](int index) {
        m_model->setTrigger(id, AppRestartRule::Trigger(trigger->itemData(index).toInt()));
    });
    if (rule.trigger == AppRestartRule::Trigger::interval) {
        modes->addWidget(kit::textLabel(QStringLiteral("every"), kit::TextStyle::callout, kit::Foreground::secondary,
                                        QStringLiteral("everyLabel"), frame));
        auto *interval = new QComboBox(frame);
        interval->setObjectName(QStringLiteral("restartInterval"));
        interval->setAccessibleName(QStringLiteral("Restart interval in hours"));
        interval->setFixedWidth(70);
        // This finds the stored hours' index while the list is filled: it is the count just before
        // the matching item is added. If the stored hours are the third choice, count is 2 at that
        // point and current becomes 2. If they match no choice, current stays -1 and the combo
        // shows no selection.
        int current = -1;
        for (const qint64 hours : intervalChoices) {
            if (hours == rule.intervalHours) {
                current = interval->count();
            }
            interval->addItem(intervalLabel(hours), hours);
        }
        interval->setCurrentIndex(current);
        modes->addWidget(interval);
        connect(interval, &QComboBox::activated, this, [this, id, interval](int index) {
            m_model->setIntervalHours(id, interval->itemData(index).toLongLong());
        });
    }
    QCheckBox *hung =
        kit::toggle(QStringLiteral("Restart if hung"), rule.restartIfHung, QStringLiteral("restartIfHung"), frame);
    modes->addWidget(hung);
    modes->addStretch(1);
    frame->contentLayout()->addLayout(modes);
    connect(hung, &QCheckBox::toggled, this,
            [this, id](bool on) { quietly([&] { m_model->setRestartIfHung(id, on); }); });
    // The stored-interval warning belongs only to interval rules, and storedIntervalWarning
    // decides from the hours whether there is anything to show.
    if (rule.trigger == AppRestartRule::Trigger::interval) {
        auto *warning = new PolicyWarningLine(QStringLiteral("intervalWarning"), frame);
        warning->show(storedIntervalWarning(rule.intervalHours));
        frame->addWidget(warning);
    }

    if (rule.trigger == AppRestartRule::Trigger::scheduled) {
        frame->addWidget(subheading(QStringLiteral("Restart Times"), frame));
        // A scheduled rule with no times gets an orange note in place of time rows.
        if (rule.scheduledTimes.empty()) {
            auto *warning = new QLabel(noRestartTimes, frame);
            warning->setObjectName(QStringLiteral("noRestartTimes"));
            kit::styleLabel(warning, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
            frame->addWidget(warning);
        }
        // Each time's picker and remove button are keyed by the rule id and the time's own id, so
        // an edit reaches the right time when a rule has several.
        for (const RestartTime &time : rule.scheduledTimes) {
            auto *row = new QWidget(frame);
            row->setObjectName(QStringLiteral("restartTimeRow"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(12);
            const QUuid timeId = time.id;
            line->addWidget(timePicker(
                m_tools.clock, time.hour, time.minute, QStringLiteral("ruleRestartTime"),
                QStringLiteral("Restart time"),
                [this, id, timeId](const QTime &picked) {
                    quietly([&] { m_model->setRestartTimeOfRule(id, timeId, picked); });
                },
                row));
            QToolButton *removeTime =
                kit::plainSymbolButton(QString(), QStringLiteral("minus.circle"), kit::color(kit::SystemColor::red),
                                       QStringLiteral("removeRestartTime"), row);
            removeTime->setAccessibleName(QStringLiteral("Remove restart time"));
            line->addWidget(removeTime);
            line->addStretch(1);
            connect(removeTime, &QToolButton::clicked, this,
                    [this, id, timeId] { m_model->removeRestartTime(id, timeId); });
            frame->addWidget(row);
        }
        QToolButton *addTime = addItemButton(QStringLiteral("Add Time"), QStringLiteral("Add Time"),
                                             QStringLiteral("addRestartTime"), frame);
        frame->contentLayout()->addWidget(addTime, 0, Qt::AlignLeft);
        // A new time is sent directly, outside quietly, since it needs a row of its own.
        connect(addTime, &QToolButton::clicked, this, [this, id] { m_model->addRestartTime(id); });
        frame->addWidget(subheading(QStringLiteral("On Days"), frame));
        // The chip row reads the days through this getter, from the model's current policy rather
        // than from `rule`. If no rule has the id, it gets an empty Weekdays.
        auto *days = new kit::DayChipRow(
            [this, id] {
                for (const AppRestartRule &r : m_model->policy().appRestartRules) {
                    if (r.id == id) {
                        return r.days;
                    }
                }
                return Weekdays();
            },
            [this, id](Weekdays mask) { quietly([&] { m_model->setAppRestartDays(id, mask); }); }, frame);
        days->setObjectName(QStringLiteral("restartRuleDays"));
        frame->contentLayout()->addWidget(days, 0, Qt::AlignLeft);
    }

    auto *memoryRow = new QHBoxLayout;
    memoryRow->setSpacing(6);
    memoryRow->addWidget(kit::textLabel(QStringLiteral("Memory limit"), kit::TextStyle::callout,
                                        kit::Foreground::secondary, QStringLiteral("memoryLabel"), frame));
    QLineEdit *memory = kit::textField(memoryLimitText(rule.maxMemoryMB), QStringLiteral("MB"),
                                       QStringLiteral("memoryLimit"), 0, frame);
    memory->setAccessibleName(QStringLiteral("Memory limit"));
    memory->setFixedWidth(80);
    memoryRow->addWidget(memory);
    memoryRow->addWidget(kit::textLabel(QStringLiteral("MB"), kit::TextStyle::caption, kit::Foreground::tertiary,
                                        QStringLiteral("mbLabel"), frame));
    QLabel *noLimit = kit::textLabel(noMemoryLimit, kit::TextStyle::caption, kit::Foreground::tertiary,
                                     QStringLiteral("noMemoryLimit"), frame);
    // The no-limit note shows while `!maxMemoryMB` holds for the stored value.
    noLimit->setVisible(!rule.maxMemoryMB);
    memoryRow->addWidget(noLimit);
    memoryRow->addStretch(1);
    frame->contentLayout()->addLayout(memoryRow);
    auto *memoryWarning = new PolicyWarningLine(QStringLiteral("memoryWarning"), frame);
    memoryWarning->show(storedMemoryWarning(rule.maxMemoryMB));
    frame->addWidget(memoryWarning);
    // On commit the raw text goes to the model, which reports the outcome as a MemoryInput. A
    // refused entry shows its hint under the field, and any other outcome clears the warning. The
    // note's visibility is then taken from the rule as the model now stores it, not from the typed
    // text.
    commitText(m_tools.clock, memory, [this, id, noLimit, memoryWarning](const QString &text) {
        MemoryInput input;
        quietly([&] { input = m_model->setMemoryLimit(id, text); });
        memoryWarning->show(input.kind == MemoryInput::Kind::refused ? std::optional(input.hint) : std::nullopt);
        for (const AppRestartRule &r : m_model->policy().appRestartRules) {
            if (r.id == id) {
                noLimit->setVisible(!r.maxMemoryMB);
                break;
            }
        }
    });
    return frame;
}

} // namespace vigilex
