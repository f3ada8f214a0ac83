// The "Keep-Alive Rules" section of the policy editor: one card per rule, with its time windows.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"
#include "console/roster/AppSearchSelector.h"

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

// Builds the policy editor's keep-alive section: a header with an add button, a note when the
// policy has no keep-alive rules, and one card per rule. A card edits its rule's name, active
// days, time windows and apps to keep alive, addressing the model by the rule's id and each
// window's id. Each window row shows a green bolt while the window is active at the current time.
// The bolt is worked out from the model's stored window when the row is built and after each time
// edit on that row. Adding or removing a rule or a window goes to the model directly, and the
// other edits go through quietly.
void PolicyEditorView::buildKeepAlive(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, keepAliveTitle, parent);
    QPushButton *add = addButton(QStringLiteral("Add Rule"), QStringLiteral("Add Keep-Alive Rule"),
                                 QStringLiteral("addKeepAliveRule"), parent);
    header->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addKeepAliveRule(); });
    if (m_model->policy().keepAliveRules.empty()) {
        layout->addWidget(kit::textLabel(noKeepAliveRules, kit::TextStyle::subheadline, kit::Foreground::secondary,
                                         QStringLiteral("noKeepAliveRules"), parent));
    }
    for (const KeepAliveRule &rule : m_model->policy().keepAliveRules) {
        layout->addWidget(keepAliveCard(rule, parent));
    }
}

// Builds one rule's card. Its handlers keep only ids and read the current rule back from the
// model.
QWidget *PolicyEditorView::keepAliveCard(const KeepAliveRule &rule, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("keepAliveRule"), parent);
    const QUuid id = rule.id;
    auto *top = new QHBoxLayout;
    QLineEdit *name =
        kit::textField(rule.name, QStringLiteral("Rule name"), QStringLiteral("keepAliveName"), 250, frame);
    top->addWidget(name);
    top->addStretch(1);
    QToolButton *remove = trashButton(deleteLabel(rule.name), QStringLiteral("deleteKeepAliveRule"), frame);
    top->addWidget(remove);
    frame->contentLayout()->addLayout(top);
    // The delete button's accessible name is updated from the committed text before the quiet
    // write, so it names the rule as typed.
    commitText(m_tools.clock, name, [this, id, remove](const QString &text) {
        remove->setAccessibleName(deleteLabel(text));
        quietly([&] { m_model->setKeepAliveName(id, text); });
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeKeepAliveRule(id); });

    frame->addWidget(subheading(QStringLiteral("Active Days"), frame));
    // The chip row reads the days through this getter from the model's current policy. If no rule
    // has the id, it gets an empty Weekdays.
    auto *days = new kit::DayChipRow(
        [this, id] {
            for (const KeepAliveRule &r : m_model->policy().keepAliveRules) {
                if (r.id == id) {
                    return r.days;
                }
            }
            return Weekdays();
        },
        [this, id](Weekdays mask) { quietly([&] { m_model->setKeepAliveDays(id, mask); }); }, frame);
    days->setObjectName(QStringLiteral("keepAliveDays"));
    frame->contentLayout()->addWidget(days, 0, Qt::AlignLeft);

    auto *windowsHeader = new QHBoxLayout;
    windowsHeader->addWidget(subheading(QStringLiteral("Time Windows"), frame));
    // With no windows, the header notes that the rule is always active. Otherwise the windows
    // follow as rows.
    if (rule.windows.empty()) {
        windowsHeader->addWidget(kit::textLabel(alwaysActive, kit::TextStyle::caption, kit::Foreground::secondary,
                                                QStringLiteral("alwaysActive"), frame));
    }
    windowsHeader->addStretch(1);
    frame->contentLayout()->addLayout(windowsHeader);
    for (const TimeWindow &window : rule.windows) {
        frame->addWidget(windowRow(id, window, frame));
    }
    QToolButton *addWindow =
        addItemButton(QStringLiteral("Add Window"), QStringLiteral("Add Window"), QStringLiteral("addWindow"), frame);
    frame->contentLayout()->addWidget(addWindow, 0, Qt::AlignLeft);
    // A new window is sent directly, outside quietly, since it needs a row of its own.
    connect(addWindow, &QToolButton::clicked, this, [this, id] { m_model->addWindow(id); });

    frame->addWidget(subheading(QStringLiteral("Apps to Keep Alive"), frame));
    frame->addWidget(kit::textLabel(keepAliveAppsHint, kit::TextStyle::caption, kit::Foreground::secondary,
                                    QStringLiteral("appsHint"), frame));
    // The picker starts from all of the rule's bundle ids. It gets false as its second argument,
    // where the restart card's picker gets true.
    auto *apps = m_tools.appPicker(rule.bundleIds, false, frame);
    apps->setObjectName(QStringLiteral("keepAliveApps"));
    connect(apps, &AppSearchSelector::selectionChanged, this,
            [this, id](const QStringList &ids) { quietly([&] { m_model->setKeepAliveApps(id, ids); }); });
    frame->addWidget(apps);
    return frame;
}

// Builds one window's row: start and end pickers, the active bolt and a remove button, each keyed
// by the rule id and the window's own id.
QWidget *PolicyEditorView::windowRow(const QUuid &ruleId, const TimeWindow &window, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("timeWindow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QUuid windowId = window.id;
    auto *bolt = new kit::SymbolLabel(QStringLiteral("bolt.fill"), kit::color(kit::SystemColor::green),
                                      kit::designPointSize(kit::TextStyle::caption), row);
    bolt->setObjectName(QStringLiteral("windowActive"));
    bolt->setAccessibleName(QStringLiteral("Currently active"));
    bolt->setToolTip(QStringLiteral("Currently active"));
    // Finds the window by both ids in the model's current policy and shows the bolt only when
    // windowIsActive holds for nowTime(). If the rule or window is gone, the bolt keeps its state.
    const auto refreshBolt = [this, ruleId, windowId, bolt] {
        for (const KeepAliveRule &rule : m_model->policy().keepAliveRules) {
            if (rule.id != ruleId) {
                continue;
            }
            for (const TimeWindow &w : rule.windows) {
                if (w.id == windowId) {
                    bolt->setVisible(windowIsActive(w, nowTime()));
                    return;
                }
            }
        }
    };
    line->addWidget(timePicker(
        m_tools.clock, window.startHour, window.startMinute, QStringLiteral("windowStart"), QStringLiteral("From"),
        [this, ruleId, windowId, refreshBolt](const QTime &time) {
            // The write comes before refreshBolt so that the bolt is judged from the new start
            // time.
            quietly([&] { m_model->setWindowStart(ruleId, windowId, time); });
            refreshBolt();
        },
        row));
    line->addWidget(kit::textLabel(QStringLiteral("to"), kit::TextStyle::body, kit::Foreground::secondary,
                                   QStringLiteral("windowTo"), row));
    line->addWidget(timePicker(
        m_tools.clock, window.endHour, window.endMinute, QStringLiteral("windowEnd"), QStringLiteral("To"),
        [this, ruleId, windowId, refreshBolt](const QTime &time) {
            // The end time works the same way: the write first, so the new end decides the bolt.
            quietly([&] { m_model->setWindowEnd(ruleId, windowId, time); });
            refreshBolt();
        },
        row));
    line->addWidget(bolt);
    // This first refresh makes the bolt right as soon as the row exists, not only after an edit.
    refreshBolt();
    line->addStretch(1);
    QToolButton *remove =
        kit::plainSymbolButton(QString(), QStringLiteral("minus.circle"), kit::color(kit::SystemColor::red),
                               QStringLiteral("deleteWindow"), row);
    remove->setAccessibleName(QStringLiteral("Remove time window"));
    line->addWidget(remove);
    // Removal is sent directly, not quietly, because the row itself has to go.
    connect(remove, &QToolButton::clicked, this, [this, ruleId, windowId] { m_model->removeWindow(ruleId, windowId); });
    return row;
}

} // namespace vigilex
