/*
 * Builds a scrolling policy form over a PolicyEditorModel, split into eight sections that each
 * redraw their controls from the model's current policy. The model emits sectionChanged after an
 * edit, and the view then rebuilds that section. Edits that leave the layout as it is run inside
 * quietly(), which ignores those signals, so the control being typed into keeps its focus and
 * text. Text fields commit when editing finishes or after an idle pause, while structural edits
 * such as adding, removing or switching a mode go straight to the model and cause a rebuild.
 * Controls inside a rule card hold only the rule's id and look the rule up in the model again each
 * time they need its current values.
 */
#include "console/policy/PolicyEditorView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "console/base/ViewRules.h"
#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/DayChipRow.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/Palette.h"
#include "console/kit/RowParts.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/roster/AppSearchSelector.h"
#include "console/roster/KnownAppCatalogue.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using Section = PolicyEditorModel::Section;

// One section of the form: its controls are made afresh from the policy whenever an edit changes what it
// shows (a rule added or removed, a choice that shows or hides controls).
class PolicyEditorSection : public QWidget
{
public:
    using Build = std::function<void(QVBoxLayout *, QWidget *)>;

    // The build function runs here, during construction, so whatever it reads from the view must
    // already exist when the section is made.
    PolicyEditorSection(const QString &objectName, Build build, QWidget *parent)
        : QWidget(parent), m_build(std::move(build))
    {
        setObjectName(objectName);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

    // Each call makes a new, empty content widget and hands it to the build function, so controls
    // never pile up across rebuilds.
    void rebuild()
    {
        // The old controls may hold the button whose click led here: hidden now, deleted later.
        if (m_content) {
            // Hiding frees the old content's space at once, so it does not sit beside the new
            // content until the deferred delete runs.
            m_content->hide();
            m_content->deleteLater();
        }
        // The new content goes after the retired one in m_layout; the old widget leaves the layout
        // only when it is finally deleted.
        m_content = new QWidget(this);
        auto *layout = new QVBoxLayout(m_content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        // The build function adds its controls to this layout and parents them to m_content, so
        // all of them go away together at the next rebuild.
        m_build(layout, m_content);
        m_layout->addWidget(m_content);
    }

private:
    // Called on every rebuild; it must read the model afresh rather than captured values, or a
    // rebuilt section would show stale data.
    Build m_build;
    // Outer layout that holds only the current content widget (plus, briefly, the one being
    // retired).
    QVBoxLayout *m_layout;
    // Null until the first rebuild, which is how rebuild knows there is nothing old to retire.
    QWidget *m_content = nullptr;
};

namespace {

// Plain-text format, so names or paths containing markup characters are shown literally and never
// read as rich text; long text wraps.
QLabel *label(const QString &text, kit::TextStyle style, kit::Foreground foreground, const QString &name,
              QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(name);
    made->setTextFormat(Qt::PlainText);
    made->setWordWrap(true);
    kit::styleLabel(made, style, foreground);
    return made;
}

// The accessible name repeats the visible text, so screen readers announce each section heading by
// its title.
QLabel *title(const QString &text, QWidget *parent)
{
    QLabel *made =
        label(text, kit::TextStyle::headline, kit::Foreground::primary, QStringLiteral("sectionTitle"), parent);
    made->setAccessibleName(text);
    return made;
}

// Only the font is set: unlike label() it keeps the default colour and does not wrap.
QLabel *subheading(const QString &text, QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(QStringLiteral("subheading"));
    made->setFont(kit::textFont(kit::TextStyle::subheadline, QFont::Medium));
    return made;
}

// An orange caption line with the warning triangle ("<name>"); the text is set by the caller.
class WarningLine : public QWidget
{
public:
    // Starts hidden, so a freshly built line takes no space until show() is called with a value.
    WarningLine(const QString &name, QWidget *parent) : QWidget(parent)
    {
        setObjectName(name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // The triangle and the caption text use the same orange, so the whole line reads as a
        // single warning.
        const QColor orange = kit::color(kit::SystemColor::orange);
        row->addWidget(
            new kit::SymbolLabel(warningSymbol, orange, kit::designPointSize(kit::TextStyle::caption), this));
        m_text = new QLabel(this);
        m_text->setObjectName(name + QStringLiteral("Text"));
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        kit::styleLabel(m_text, kit::TextStyle::caption, orange);
        row->addWidget(m_text, 1);
        hide();
    }
    // An empty optional clears the text and the accessible name and hides the line; any value,
    // even an empty string, shows it.
    void show(const std::optional<QString> &text)
    {
        m_text->setText(text.value_or(QString()));
        setAccessibleName(text.value_or(QString()));
        setVisible(text.has_value());
    }
    // Visibility is checked against the parent rather than the screen, so this still returns the
    // warning text while the window itself is hidden.
    QString text() const { return isVisibleTo(parentWidget()) ? m_text->text() : QString(); }

private:
    QLabel *m_text;
};

// The placeholder doubles as the accessible name; a maxWidth of zero or less leaves the width to
// the layout.
QLineEdit *field(const QString &text, const QString &placeholder, const QString &name, int maxWidth, QWidget *parent)
{
    auto *made = new QLineEdit(text, parent);
    made->setObjectName(name);
    made->setPlaceholderText(placeholder);
    made->setAccessibleName(placeholder);
    if (maxWidth > 0) {
        made->setFixedWidth(maxWidth);
    }
    return made;
}

// Commits a field's text when editing finishes (Return, focus leaving) or after a second without typing;
// never the same text twice in a row.
void commitText(QLineEdit *edit, std::function<void(const QString &)> commit)
{
    // Parented to the edit, so the timer and its connections are destroyed with the field at the
    // next rebuild.
    auto *timer = new QTimer(edit);
    timer->setSingleShot(true);
    timer->setInterval(PolicyEditorView::idleCommitMilliseconds);
    // Shared by every copy of the lambda. It starts at the shown text, so leaving the field
    // without typing commits nothing.
    auto last = std::make_shared<QString>(edit->text());
    const auto fire = [edit, timer, last, commit = std::move(commit)] {
        timer->stop();
        // Only text that differs from the last commit is sent; focus leaving right after an idle
        // commit therefore sends nothing.
        if (edit->text() != *last) {
            *last = edit->text();
            commit(*last);
        }
    };
    // textEdited fires only for user typing, not for setText, so programmatic changes never start
    // the timer. Each keystroke restarts it, so the idle commit comes a full interval after the
    // last key.
    QObject::connect(edit, &QLineEdit::textEdited, timer, qOverload<>(&QTimer::start));
    QObject::connect(timer, &QTimer::timeout, edit, fire);
    // Return or focus loss commits at once; fire stops the pending timer first, so no second
    // commit follows.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, fire);
}

// A time-of-day picker ("HH:mm") for a stored hour and minute. A stored value outside the day is shown with a
// warning beside it (the picker then shows 00:00 and stores nothing until a time is picked).
QWidget *timePicker(qint64 hour, qint64 minute, const QString &name, const QString &accessibleName,
                    std::function<void(const QTime &)> commit, QWidget *parent)
{
    // The box holds the picker and its warning side by side, so callers place one widget.
    auto *box = new QWidget(parent);
    box->setObjectName(name + QStringLiteral("Box"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *edit = new QTimeEdit(box);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // An empty optional means the stored hour and minute do not form a time of day; the picker
    // then shows midnight.
    const std::optional<QTime> time = timeOfDay(hour, minute);
    edit->setTime(time.value_or(QTime(0, 0)));
    edit->setMaximumWidth(100);
    row->addWidget(edit);
    auto *warning = new WarningLine(name + QStringLiteral("Warning"), box);
    // Any warning about the stored value shows beside the picker from the start.
    warning->show(storedTimeWarning(hour, minute));
    row->addWidget(warning);
    auto *timer = new QTimer(edit);
    timer->setSingleShot(true);
    timer->setInterval(PolicyEditorView::idleCommitMilliseconds);
    // Starts at the stored time, or empty when it was out of range, and records the last time that
    // was committed.
    auto last = std::make_shared<std::optional<QTime>>(time);
    const auto fire = [edit, timer, warning, last, commit = std::move(commit)] {
        timer->stop();
        // The optional is compared with the picker's time, so an empty last value never equals any
        // time shown.
        if (*last != edit->time()) {
            *last = edit->time();
            // Once a real time is sent, the stored value no longer applies, so the warning about
            // it is cleared.
            warning->show(std::nullopt);
            commit(edit->time());
        }
    };
    // Connected after setTime, so setting the initial time does not start the timer. Each change
    // restarts the idle wait.
    QObject::connect(edit, &QTimeEdit::timeChanged, timer, qOverload<>(&QTimer::start));
    QObject::connect(timer, &QTimer::timeout, edit, fire);
    QObject::connect(edit, &QTimeEdit::editingFinished, edit, fire);
    return box;
}

// A picker of the 24 hours by their 12-hour labels; a stored hour outside the day selects nothing and
// shows a warning.
QWidget *hourPicker(qint64 hour, const QString &name, const QString &accessibleName, std::function<void(qint64)> commit,
                    QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setAccessibleName(accessibleName);
    combo->setFixedWidth(120);
    // Items go in hour order 0 to 23, each carrying its hour as data, so an item's index equals
    // its hour.
    for (int h = 0; h < 24; ++h) {
        combo->addItem(hourLabel(h), h);
    }
    // Because index equals hour, a stored hour of 7 selects item 7; an hour outside the day gives
    // -1, which leaves the combo blank.
    combo->setCurrentIndex(isHourOfDay(hour) ? int(hour) : -1);
    // activated fires only on a user choice, not on the setCurrentIndex above, so building the
    // picker commits nothing.
    QObject::connect(combo, &QComboBox::activated, combo,
                     [combo, commit = std::move(commit)](int index) { commit(combo->itemData(index).toInt()); });
    return combo;
}

QPushButton *addButton(const QString &text, const QString &accessibleName, const QString &name, QWidget *parent)
{
    // Caption-sized button with a plus icon; the accessible name can say more than the short
    // visible text.
    QPushButton *button = kit::captionButton(text, name, parent);
    button->setIcon(kit::symbolIcon(QStringLiteral("plus")));
    button->setAccessibleName(accessibleName);
    return button;
}

// The small borderless add label ("Add Time", "Add Pin", "Add Window").
QToolButton *addItemButton(const QString &text, const QString &accessibleName, const QString &name, QWidget *parent)
{
    // Blue plus-circle symbol beside the text, drawn without a button border.
    QToolButton *button =
        kit::plainSymbolButton(text, QStringLiteral("plus.circle"), kit::color(kit::SystemColor::blue), name, parent);
    button->setAccessibleName(accessibleName);
    return button;
}

// Icon only, so the accessible name is the button's whole meaning and also supplies the tooltip.
QToolButton *trashButton(const QString &accessibleName, const QString &name, QWidget *parent)
{
    QToolButton *button =
        kit::plainSymbolButton(QString(), QStringLiteral("trash"), kit::color(kit::SystemColor::red), name, parent);
    button->setAccessibleName(accessibleName);
    button->setToolTip(view::tooltipText(accessibleName));
    return button;
}

// The stretch comes before anything the caller adds, so buttons appended to the returned row sit
// at its right edge.
QHBoxLayout *headerRow(QVBoxLayout *layout, const QString &text, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->addWidget(title(text, parent));
    row->addStretch(1);
    layout->addLayout(row);
    return row;
}

// The frame's built-in title is left empty; callers put their own rows into contentLayout.
kit::CardFrame *card(const QString &name, QWidget *parent)
{
    auto *made = new kit::CardFrame(QString(), parent);
    made->setObjectName(name);
    made->setCornerRadius(10);
    made->contentLayout()->setSpacing(12);
    return made;
}

// "Delete <name>" for a rule card or a share card.
QString accessibleDelete(const QString &name)
{
    // Name and trash buttons both go through this, so a rename and the initial label produce the
    // same wording.
    return deleteLabel(name);
}

// The pin sheet: one of the maker's apps not pinned yet, and the version to hold it at.
class VersionPinSheet : public QDialog
{
public:
    // offered lists the bundle ids that can still be pinned. add receives the chosen id and
    // version text and returns whether the pin was accepted.
    VersionPinSheet(const QStringList &offered, std::function<bool(const QString &, const QString &)> add,
                    QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("versionPinSheet"));
        setWindowTitle(QStringLiteral("Pin App Version"));
        setAccessibleName(QStringLiteral("Pin App Version"));
        setFixedWidth(400);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(16);
        layout->addWidget(kit::sheetTitle(QStringLiteral("Pin App Version"), this), 0, Qt::AlignHCenter);
        auto *apps = new QComboBox(this);
        apps->setObjectName(QStringLiteral("pinApp"));
        apps->setAccessibleName(QStringLiteral("App"));
        apps->setMaximumWidth(300);
        // The first entry carries empty data, so until an app is chosen canAddPin sees an empty
        // id.
        apps->addItem(selectAnApp, QString());
        for (const QString &id : offered) {
            // Each entry shows the short name but carries the full bundle id as its data.
            apps->addItem(shortAppName(id), id);
        }
        auto *version = new QLineEdit(this);
        version->setObjectName(QStringLiteral("pinVersion"));
        version->setPlaceholderText(QStringLiteral("Version (e.g. 4.2.1)"));
        version->setAccessibleName(QStringLiteral("Version"));
        version->setMaximumWidth(200);
        // With nothing left to offer, both inputs are hidden and a message replaces them; the
        // combo stays on its placeholder.
        if (offered.isEmpty()) {
            apps->hide();
            version->hide();
            layout->addWidget(
                label(allPinned, kit::TextStyle::body, kit::Foreground::secondary, QStringLiteral("allPinned"), this),
                0, Qt::AlignHCenter);
        } else {
            layout->addWidget(apps, 0, Qt::AlignHCenter);
            layout->addWidget(version, 0, Qt::AlignHCenter);
        }
        const kit::SheetButtons buttons =
            kit::addSheetButtons(layout, this, QStringLiteral("Add Pin"), QStringLiteral("confirmPin"), 8);
        // Recomputes whether Add Pin is allowed from the chosen id and the typed version.
        const auto update = [apps, version, confirm = buttons.confirm] {
            confirm->setEnabled(canAddPin(apps->currentData().toString(), version->text()));
        };
        // Both inputs feed the same check, so the confirm button follows every change in either
        // one.
        connect(apps, &QComboBox::currentIndexChanged, this, update);
        connect(version, &QLineEdit::textChanged, this, update);
        // Run once now so the confirm button starts in the right state before any input arrives.
        update();
        // The inputs are read at confirm time, and add's result is handed back to the sheet
        // buttons.
        kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [apps, version, add = std::move(add)] {
            return add(apps->currentData().toString(), version->text());
        });
    }
};

} // namespace

PolicyEditorView::PolicyEditorView(const ViewEnvironment &environment, PolicyEditorInputs inputs, QWidget *parent)
    : QScrollArea(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("policyEditor"));
    setAccessibleName(QStringLiteral("Policy Editor"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The lambda below keeps this reference, so the environment's retention service must outlive
    // the model.
    FolderRetentionService &retention = environment.folderRetention;
    // Parented to the view, so the model lives exactly as long as the view and is there before any
    // section reads it.
    m_model = new PolicyEditorModel(
        std::move(inputs.policy), std::move(inputs.knownMachines), environment.agent.serial,
        [&retention](const QString &path) { return retention.validateFolder(path); }, std::move(inputs.onSave), this);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("policyEditorContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    // This table fixes the on-screen order, each section's object name and the member that builds
    // it.
    const std::pair<Section, std::pair<const char *, void (PolicyEditorView::*)(QVBoxLayout *, QWidget *)>> parts[] = {
        {Section::name, {"policyNameSection", &PolicyEditorView::buildName}},
        {Section::machines, {"machinesSection", &PolicyEditorView::buildMachines}},
        {Section::restart, {"restartSection", &PolicyEditorView::buildRestart}},
        {Section::keepAlive, {"keepAliveSection", &PolicyEditorView::buildKeepAlive}},
        {Section::appRestart, {"appRestartSection", &PolicyEditorView::buildAppRestart}},
        {Section::updates, {"updatesSection", &PolicyEditorView::buildUpdates}},
        {Section::cleanup, {"cleanupSection", &PolicyEditorView::buildCleanup}},
        {Section::shares, {"sharesSection", &PolicyEditorView::buildShares}},
    };
    // Dividers go only between sections, never above the first one.
    bool first = true;
    for (const auto &[section, part] : parts) {
        if (!first) {
            layout->addWidget(kit::divider(content));
        }
        first = false;
        // The member pointer is copied into the lambda, so each section calls its own builder on
        // every rebuild.
        const auto build = part.second;
        // Building a section runs its builder at once, which reads m_model, so the model is
        // created above.
        auto *made = new PolicyEditorSection(
            QString::fromLatin1(part.first),
            [this, build](QVBoxLayout *sectionLayout, QWidget *parentWidget) {
                (this->*build)(sectionLayout, parentWidget);
            },
            content);
        // The map lets sectionChanged find the right section widget by its Section value.
        m_sections[section] = made;
        layout->addWidget(made);
    }
    layout->addStretch(1);
    setWidget(content);
    // Connected after all sections exist, so no rebuild request can reach a section that is still
    // missing.
    connect(m_model, &PolicyEditorModel::sectionChanged, this, [this](Section section) {
        // While an edit runs inside quietly(), every section-change signal it triggers is dropped,
        // whichever section it names.
        if (!m_quiet) {
            rebuild(section);
        }
    });
}

// The signal connection is direct on the same thread, so the edit emits and the handler sees
// m_quiet set before edit() returns.
template<typename Edit> void PolicyEditorView::quietly(Edit edit)
{
    // Restoring the earlier value rather than false keeps an outer quietly() in force when calls
    // nest.
    const bool was = m_quiet;
    m_quiet = true;
    edit();
    m_quiet = was;
}

// A section not in the map is ignored.
void PolicyEditorView::rebuild(Section section)
{
    if (const auto it = m_sections.find(section); it != m_sections.end()) {
        it->second->rebuild();
    }
}

// Used to judge whether a keep-alive window is active at this moment in local time.
QTime PolicyEditorView::nowTime() const
{
    return m_environment.agent.clock->now().toLocalTime().time();
}

// --- Policy Name ---

void PolicyEditorView::buildName(QVBoxLayout *layout, QWidget *parent)
{
    // The same text serves as the heading and as the field's placeholder.
    layout->addWidget(title(policyNameTitle, parent));
    QLineEdit *name = field(m_model->policy().name, policyNameTitle, QStringLiteral("policyName"), 0, parent);
    layout->addWidget(name);
    // Renaming does not change the layout, so it runs quietly and the field keeps focus while the
    // user types.
    commitText(name, [this](const QString &text) { quietly([&] { m_model->setName(text); }); });
}

// --- Assigned Machines ---

void PolicyEditorView::buildMachines(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(title(machinesTitle, parent));
    const DevicePolicy &policy = m_model->policy();
    const std::vector<RosterMachine> &machines = m_model->knownMachines();
    // An empty assignment list shows only a message; the available and manual rows below still
    // appear.
    if (policy.assignedSerials.isEmpty()) {
        layout->addWidget(label(noMachines, kit::TextStyle::subheadline, kit::Foreground::secondary,
                                QStringLiteral("noMachines"), parent));
    } else {
        auto *chips = new QWidget(parent);
        chips->setObjectName(QStringLiteral("assignedMachines"));
        auto *flow = new kit::FlowLayout(chips, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        // One chip per assigned serial, in the order they are stored.
        for (const QString &serial : policy.assignedSerials) {
            auto *chip = new QFrame(chips);
            chip->setObjectName(QStringLiteral("assignedChip"));
            chip->setAccessibleName(serial);
            chip->setStyleSheet(
                QStringLiteral("QFrame#assignedChip { background: %1; border-radius: 12px; }")
                    .arg(kit::withOpacity(kit::color(kit::SystemColor::blue), 0.15).name(QColor::HexArgb)));
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(10, 4, 6, 4);
            row->setSpacing(4);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(0);
            // chipText gives an optional friendly name and says whether the serial should be
            // dimmed beside it.
            const ChipText text = chipText(serial, machines);
            if (text.name) {
                lines->addWidget(label(*text.name, kit::TextStyle::caption, kit::Foreground::primary,
                                       QStringLiteral("chipName"), chip));
            }
            QLabel *serialLabel =
                label(serial, kit::TextStyle::caption, kit::Foreground::primary, QStringLiteral("chipSerial"), chip);
            // Overrides the font label() set, so serials line up in a monospaced face; no wrapping
            // keeps a serial on one line.
            serialLabel->setFont(kit::monospacedFont(kit::TextStyle::caption2));
            kit::setForegroundColor(serialLabel, kit::color(text.serialIsSecondary ? kit::Foreground::secondary
                                                                                   : kit::Foreground::primary));
            serialLabel->setWordWrap(false);
            lines->addWidget(serialLabel);
            row->addLayout(lines);
            QToolButton *remove =
                kit::plainSymbolButton(QString(), QStringLiteral("xmark.circle.fill"),
                                       kit::color(kit::Foreground::secondary), QStringLiteral("removeSerial"), chip);
            remove->setAccessibleName(QStringLiteral("Remove ") + serial);
            remove->setToolTip(view::tooltipText(QStringLiteral("Remove ") + serial));
            row->addWidget(remove);
            // Removal is not quiet: the section rebuilds, so the chip disappears and the machine
            // can show up again as available.
            connect(remove, &QToolButton::clicked, this, [this, serial] { m_model->removeSerial(serial); });
            flow->addWidget(chip);
        }
        layout->addWidget(chips);
    }

    // Only machines from the roster that this policy does not assign yet are offered as buttons.
    const std::vector<RosterMachine> available = availableMachines(policy, machines);
    if (!available.empty()) {
        layout->addWidget(subheading(availableMachinesTitle, parent));
        auto *buttons = new QWidget(parent);
        buttons->setObjectName(QStringLiteral("availableMachines"));
        auto *flow = new kit::FlowLayout(buttons, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const RosterMachine &machine : available) {
            auto *button = new QToolButton(buttons);
            button->setObjectName(QStringLiteral("availableMachine"));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIcon(kit::symbolIcon(QStringLiteral("plus.circle.fill"), kit::color(kit::SystemColor::blue)));
            // When the display name differs from the serial, the serial is added on a second line;
            // when they match it is shown once.
            button->setText(view::menuText(machine.displayName) + (machine.displayName != machine.serialNumber
                                                                       ? QLatin1Char('\n') + machine.serialNumber
                                                                       : QString()));
            button->setAccessibleName(QStringLiteral("Assign ") + machine.displayName);
            button->setFont(kit::textFont(kit::TextStyle::caption));
            const QString serial = machine.serialNumber;
            // Assigning is not quiet, so the rebuilt section moves the machine from the buttons to
            // the chips.
            connect(button, &QToolButton::clicked, this, [this, serial] { m_model->assignMachine(serial); });
            flow->addWidget(button);
        }
        layout->addWidget(buttons);
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLineEdit *manual =
        field(m_model->newSerial(), manualSerialPlaceholder, QStringLiteral("manualSerial"), 260, parent);
    manual->setMinimumWidth(200);
    row->addWidget(manual);
    auto *add = new QPushButton(QStringLiteral("Add"), parent);
    add->setObjectName(QStringLiteral("addSerial"));
    add->setAccessibleName(QStringLiteral("Add Serial"));
    row->addWidget(add);
    auto *mine = new QPushButton(thisComputer, parent);
    mine->setObjectName(QStringLiteral("addThisComputer"));
    mine->setAccessibleName(thisComputer);
    // Judged once per build; it updates only when the section is rebuilt.
    mine->setEnabled(m_model->canAddThisComputer());
    row->addWidget(mine);
    row->addStretch(1);
    layout->addLayout(row);
    // Add is enabled only while the model accepts the pending serial.
    const auto refresh = [this, add] { add->setEnabled(m_model->canAddManualSerial()); };
    refresh();
    // Every keystroke is stored in the model at once, without an idle commit, so the Add button
    // follows the typed text.
    connect(manual, &QLineEdit::textChanged, this, [this, refresh](const QString &text) {
        m_model->setNewSerial(text);
        refresh();
    });
    // Return acts like clicking Add; a click on a disabled button does nothing, so an unacceptable
    // serial is not added.
    connect(manual, &QLineEdit::returnPressed, add, &QPushButton::click);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addManualSerial(); });
    connect(mine, &QPushButton::clicked, this, [this] { m_model->addThisComputer(); });
}

// --- Restart Schedule ---

void PolicyEditorView::buildRestart(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(title(restartTitle, parent));
    const RestartSchedule &schedule = m_model->policy().restartSchedule;
    // The toggle shows the stored state; the time and day controls exist only while the schedule
    // is enabled.
    QCheckBox *enabled = kit::toggle(enableRestart, schedule.enabled, QStringLiteral("restartEnabled"), parent);
    layout->addWidget(enabled);
    // Not quiet: toggling rebuilds the section, which adds or drops the time and day controls.
    connect(enabled, &QCheckBox::toggled, this, [this](bool on) { m_model->setRestartEnabled(on); });
    // A disabled schedule shows nothing beyond the toggle.
    if (!schedule.enabled) {
        return;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(label(QStringLiteral("Restart at"), kit::TextStyle::callout, kit::Foreground::secondary,
                         QStringLiteral("restartAtLabel"), parent));
    row->addWidget(timePicker(
        schedule.hour, schedule.minute, QStringLiteral("restartTime"), QStringLiteral("Restart at"),
        [this](const QTime &time) { quietly([&] { m_model->setRestartTime(time); }); }, parent));
    row->addStretch(1);
    layout->addLayout(row);
    auto *days =
        new kit::DayChipRow([this] { return m_model->policy().restartSchedule.days; },
                            [this](Weekdays mask) { quietly([&] { m_model->setRestartDays(mask); }); }, parent);
    days->setObjectName(QStringLiteral("restartDays"));
    layout->addWidget(days, 0, Qt::AlignLeft);
}

// --- Keep-Alive Rules ---

void PolicyEditorView::buildKeepAlive(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, keepAliveTitle, parent);
    // headerRow leaves room after its stretch, so the button lands at the right of the heading.
    QPushButton *add = addButton(QStringLiteral("Add Rule"), QStringLiteral("Add Keep-Alive Rule"),
                                 QStringLiteral("addKeepAliveRule"), parent);
    header->addWidget(add);
    // Adding is not quiet: the section rebuilds with a card for the new rule.
    connect(add, &QPushButton::clicked, this, [this] { m_model->addKeepAliveRule(); });
    // With no rules, only the message shows below the header.
    if (m_model->policy().keepAliveRules.empty()) {
        layout->addWidget(label(noKeepAliveRules, kit::TextStyle::subheadline, kit::Foreground::secondary,
                                QStringLiteral("noKeepAliveRules"), parent));
    }
    for (const KeepAliveRule &rule : m_model->policy().keepAliveRules) {
        layout->addWidget(keepAliveCard(rule, parent));
    }
}

QWidget *PolicyEditorView::keepAliveCard(const KeepAliveRule &rule, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("keepAliveRule"), parent);
    // Lambdas keep the id rather than the rule reference, which may not survive later changes to
    // the policy; each one finds the rule again by id.
    const QUuid id = rule.id;
    auto *top = new QHBoxLayout;
    QLineEdit *name = field(rule.name, QStringLiteral("Rule name"), QStringLiteral("keepAliveName"), 250, frame);
    top->addWidget(name);
    top->addStretch(1);
    QToolButton *remove = trashButton(accessibleDelete(rule.name), QStringLiteral("deleteKeepAliveRule"), frame);
    top->addWidget(remove);
    frame->contentLayout()->addLayout(top);
    // A quiet rename does not rebuild the card, so the trash button's accessible name is updated
    // here by hand.
    commitText(name, [this, id, remove](const QString &text) {
        remove->setAccessibleName(accessibleDelete(text));
        quietly([&] { m_model->setKeepAliveName(id, text); });
    });
    // Removal rebuilds the section without this card.
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeKeepAliveRule(id); });

    frame->addWidget(subheading(QStringLiteral("Active Days"), frame));
    auto *days = new kit::DayChipRow(
        [this, id] {
            // Reads the rule's current days from the model each time the chip row asks.
            for (const KeepAliveRule &r : m_model->policy().keepAliveRules) {
                if (r.id == id) {
                    return r.days;
                }
            }
            // If the rule is gone, no days are reported.
            return Weekdays();
        },
        [this, id](Weekdays mask) { quietly([&] { m_model->setKeepAliveDays(id, mask); }); }, frame);
    days->setObjectName(QStringLiteral("keepAliveDays"));
    frame->contentLayout()->addWidget(days, 0, Qt::AlignLeft);

    auto *windowsHeader = new QHBoxLayout;
    windowsHeader->addWidget(subheading(QStringLiteral("Time Windows"), frame));
    // A rule with no windows shows a note instead, next to the heading.
    if (rule.windows.empty()) {
        windowsHeader->addWidget(label(alwaysActive, kit::TextStyle::caption, kit::Foreground::secondary,
                                       QStringLiteral("alwaysActive"), frame));
    }
    windowsHeader->addStretch(1);
    frame->contentLayout()->addLayout(windowsHeader);
    // One row per stored window, in stored order.
    for (const TimeWindow &window : rule.windows) {
        frame->addWidget(windowRow(id, window, frame));
    }
    QToolButton *addWindow =
        addItemButton(QStringLiteral("Add Window"), QStringLiteral("Add Window"), QStringLiteral("addWindow"), frame);
    frame->contentLayout()->addWidget(addWindow, 0, Qt::AlignLeft);
    // Not quiet: the section rebuilds with the new window row.
    connect(addWindow, &QToolButton::clicked, this, [this, id] { m_model->addWindow(id); });

    frame->addWidget(subheading(QStringLiteral("Apps to Keep Alive"), frame));
    frame->addWidget(label(keepAliveAppsHint, kit::TextStyle::caption, kit::Foreground::secondary,
                           QStringLiteral("appsHint"), frame));
    // The selector starts from the stored bundle ids and searches the roster, the catalogue and
    // this computer's apps.
    auto *apps =
        new AppSearchSelector(rule.bundleIds, false, m_environment.roster, m_environment.appCatalogue.directory(),
                              AppSearchSelector::localAppsOf(m_environment.thisComputerApps), frame);
    apps->setObjectName(QStringLiteral("keepAliveApps"));
    // A new selection is stored quietly, so the selector and its search text stay in place.
    connect(apps, &AppSearchSelector::selectionChanged, this,
            [this, id](const QStringList &ids) { quietly([&] { m_model->setKeepAliveApps(id, ids); }); });
    frame->addWidget(apps);
    return frame;
}

QWidget *PolicyEditorView::windowRow(const QUuid &ruleId, const TimeWindow &window, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("timeWindow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Like the rule id, the window id is what the callbacks use to find this window again.
    const QUuid windowId = window.id;
    auto *bolt = new kit::SymbolLabel(QStringLiteral("bolt.fill"), kit::color(kit::SystemColor::green),
                                      kit::designPointSize(kit::TextStyle::caption), row);
    bolt->setObjectName(QStringLiteral("windowActive"));
    bolt->setAccessibleName(QStringLiteral("Currently active"));
    bolt->setToolTip(QStringLiteral("Currently active"));
    // Shows the bolt only when the stored window contains the current time. If the rule or window
    // cannot be found, the bolt is left as it is.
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
        window.startHour, window.startMinute, QStringLiteral("windowStart"), QStringLiteral("From"),
        [this, ruleId, windowId, refreshBolt](const QTime &time) {
            quietly([&] { m_model->setWindowStart(ruleId, windowId, time); });
            refreshBolt();
        },
        row));
    line->addWidget(
        label(QStringLiteral("to"), kit::TextStyle::body, kit::Foreground::secondary, QStringLiteral("windowTo"), row));
    // Same flow as the start picker, for the end of the window.
    line->addWidget(timePicker(
        window.endHour, window.endMinute, QStringLiteral("windowEnd"), QStringLiteral("To"),
        [this, ruleId, windowId, refreshBolt](const QTime &time) {
            quietly([&] { m_model->setWindowEnd(ruleId, windowId, time); });
            refreshBolt();
        },
        row));
    line->addWidget(bolt);
    // Checked once at build and after each edit; nothing rechecks it as the clock moves on.
    refreshBolt();
    line->addStretch(1);
    QToolButton *remove =
        kit::plainSymbolButton(QString(), QStringLiteral("minus.circle"), kit::color(kit::SystemColor::red),
                               QStringLiteral("deleteWindow"), row);
    remove->setAccessibleName(QStringLiteral("Remove time window"));
    line->addWidget(remove);
    // Not quiet: the section rebuilds without this row.
    connect(remove, &QToolButton::clicked, this, [this, ruleId, windowId] { m_model->removeWindow(ruleId, windowId); });
    return row;
}

// --- App Restart Rules ---

void PolicyEditorView::buildAppRestart(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, appRestartTitle, parent);
    QPushButton *add = addButton(QStringLiteral("Add Rule"), QStringLiteral("Add App Restart Rule"),
                                 QStringLiteral("addAppRestartRule"), parent);
    header->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addAppRestartRule(); });
    if (m_model->policy().appRestartRules.empty()) {
        layout->addWidget(label(noAppRestartRules, kit::TextStyle::subheadline, kit::Foreground::secondary,
                                QStringLiteral("noAppRestartRules"), parent));
    }
    for (const AppRestartRule &rule : m_model->policy().appRestartRules) {
        layout->addWidget(appRestartCard(rule, parent));
    }
}

QWidget *PolicyEditorView::appRestartCard(const AppRestartRule &rule, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("appRestartRule"), parent);
    const QUuid id = rule.id;
    auto *top = new QHBoxLayout;
    // An empty stored bundle id becomes an empty selection rather than a list holding one empty
    // id.
    auto *app = new AppSearchSelector(rule.bundleId.isEmpty() ? QStringList() : QStringList{rule.bundleId}, true,
                                      m_environment.roster, m_environment.appCatalogue.directory(),
                                      AppSearchSelector::localAppsOf(m_environment.thisComputerApps), frame);
    app->setObjectName(QStringLiteral("restartApp"));
    connect(app, &AppSearchSelector::selectionChanged, this,
            [this, id](const QStringList &ids) { quietly([&] { m_model->setAppRestartApp(id, ids); }); });
    top->addWidget(app, 1, Qt::AlignTop);
    QToolButton *remove =
        trashButton(QStringLiteral("Delete app restart rule"), QStringLiteral("deleteAppRestartRule"), frame);
    top->addWidget(remove, 0, Qt::AlignTop);
    frame->contentLayout()->addLayout(top);
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeAppRestartRule(id); });

    auto *modes = new QHBoxLayout;
    modes->setSpacing(16);
    modes->addWidget(label(QStringLiteral("Restart"), kit::TextStyle::callout, kit::Foreground::secondary,
                           QStringLiteral("restartLabel"), frame));
    auto *trigger = new QComboBox(frame);
    trigger->setObjectName(QStringLiteral("restartTrigger"));
    trigger->setAccessibleName(QStringLiteral("Restart trigger"));
    trigger->setFixedWidth(150);
    // Each item carries its trigger as int data, which is read back into the enum on activation.
    for (const auto t : {AppRestartRule::Trigger::interval, AppRestartRule::Trigger::scheduled}) {
        trigger->addItem(triggerLabel(t), int(t));
    }
    // Matches the order of the items above: interval is item 0 and anything else selects item 1.
    trigger->setCurrentIndex(rule.trigger == AppRestartRule::Trigger::interval ? 0 : 1);
    modes->addWidget(trigger);
    // Not quiet: switching the trigger rebuilds the card with either the interval picker or the
    // time list.
    connect(trigger, &QComboBox::activated, this, [this, id, trigger](int index) {
        m_model->setTrigger(id, AppRestartRule::Trigger(trigger->itemData(index).toInt()));
    });
    if (rule.trigger == AppRestartRule::Trigger::interval) {
        modes->addWidget(label(QStringLiteral("every"), kit::TextStyle::callout, kit::Foreground::secondary,
                               QStringLiteral("everyLabel"), frame));
        auto *interval = new QComboBox(frame);
        interval->setObjectName(QStringLiteral("restartInterval"));
        interval->setAccessibleName(QStringLiteral("Restart interval in hours"));
        interval->setFixedWidth(70);
        // Stays -1 when the stored hours match none of the choices, so the combo shows no
        // selection and the warning below explains why.
        int current = -1;
        for (const qint64 hours : intervalChoices) {
            if (hours == rule.intervalHours) {
                // count() before addItem is the index the matching item is about to take.
                current = interval->count();
            }
            interval->addItem(intervalLabel(hours), hours);
        }
        interval->setCurrentIndex(current);
        modes->addWidget(interval);
        // Not quiet: the rebuilt card recomputes the interval warning from the new value.
        connect(interval, &QComboBox::activated, this, [this, id, interval](int index) {
            m_model->setIntervalHours(id, interval->itemData(index).toLongLong());
        });
    }
    QCheckBox *hung =
        kit::toggle(QStringLiteral("Restart if hung"), rule.restartIfHung, QStringLiteral("restartIfHung"), frame);
    modes->addWidget(hung);
    modes->addStretch(1);
    frame->contentLayout()->addLayout(modes);
    // Quiet, because the toggle changes no layout.
    connect(hung, &QCheckBox::toggled, this,
            [this, id](bool on) { quietly([&] { m_model->setRestartIfHung(id, on); }); });
    // Only the interval trigger gets this warning, computed from the stored hours.
    if (rule.trigger == AppRestartRule::Trigger::interval) {
        auto *warning = new WarningLine(QStringLiteral("intervalWarning"), frame);
        warning->show(storedIntervalWarning(rule.intervalHours));
        frame->addWidget(warning);
    }

    if (rule.trigger == AppRestartRule::Trigger::scheduled) {
        frame->addWidget(subheading(QStringLiteral("Restart Times"), frame));
        // Without times, a plain orange caption replaces the list; it has no triangle, unlike
        // WarningLine.
        if (rule.scheduledTimes.empty()) {
            auto *warning = new QLabel(noRestartTimes, frame);
            warning->setObjectName(QStringLiteral("noRestartTimes"));
            kit::styleLabel(warning, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
            frame->addWidget(warning);
        }
        for (const RestartTime &time : rule.scheduledTimes) {
            auto *row = new QWidget(frame);
            row->setObjectName(QStringLiteral("restartTimeRow"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(12);
            // Each row keeps its time's id, so edits and removal reach the right entry even if the
            // list is reordered.
            const QUuid timeId = time.id;
            line->addWidget(timePicker(
                time.hour, time.minute, QStringLiteral("ruleRestartTime"), QStringLiteral("Restart time"),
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
        // Not quiet: the rebuilt card gains a row for the new time.
        connect(addTime, &QToolButton::clicked, this, [this, id] { m_model->addRestartTime(id); });
        frame->addWidget(subheading(QStringLiteral("On Days"), frame));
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
    memoryRow->addWidget(label(QStringLiteral("Memory limit"), kit::TextStyle::callout, kit::Foreground::secondary,
                               QStringLiteral("memoryLabel"), frame));
    // memoryLimitText shapes the stored limit for the field, and the field's accessible name is
    // overwritten just below.
    QLineEdit *memory =
        field(memoryLimitText(rule.maxMemoryMB), QStringLiteral("MB"), QStringLiteral("memoryLimit"), 0, frame);
    memory->setAccessibleName(QStringLiteral("Memory limit"));
    memory->setFixedWidth(80);
    memoryRow->addWidget(memory);
    memoryRow->addWidget(label(QStringLiteral("MB"), kit::TextStyle::caption, kit::Foreground::tertiary,
                               QStringLiteral("mbLabel"), frame));
    QLabel *noLimit = label(noMemoryLimit, kit::TextStyle::caption, kit::Foreground::tertiary,
                            QStringLiteral("noMemoryLimit"), frame);
    // The no-limit note shows only while the rule has no memory limit stored.
    noLimit->setVisible(!rule.maxMemoryMB);
    memoryRow->addWidget(noLimit);
    memoryRow->addStretch(1);
    frame->contentLayout()->addLayout(memoryRow);
    auto *memoryWarning = new WarningLine(QStringLiteral("memoryWarning"), frame);
    // Starts with any warning about the stored limit.
    memoryWarning->show(storedMemoryWarning(rule.maxMemoryMB));
    frame->addWidget(memoryWarning);
    // The model parses the text. A refused entry shows the model's hint; otherwise the warning is
    // cleared, including the one about the earlier stored value.
    commitText(memory, [this, id, noLimit, memoryWarning](const QString &text) {
        MemoryInput input;
        quietly([&] { input = m_model->setMemoryLimit(id, text); });
        memoryWarning->show(input.kind == MemoryInput::Kind::refused ? std::optional(input.hint) : std::nullopt);
        // The note is recomputed from what the model kept, not from the typed text, since a
        // refused entry changes nothing.
        for (const AppRestartRule &r : m_model->policy().appRestartRules) {
            if (r.id == id) {
                noLimit->setVisible(!r.maxMemoryMB);
                break;
            }
        }
    });
    return frame;
}

// --- Software Updates ---

void PolicyEditorView::buildUpdates(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(title(updatesTitle, parent));
    const UpdatePolicy &updates = m_model->policy().updatePolicy;
    QStringList labels;
    // The labels follow updateModes, so a segment's index is also an index into that array.
    for (const auto mode : updateModes) {
        labels << updateModeLabel(mode);
    }
    auto *modes = new kit::SegmentedControl(labels, parent);
    modes->setObjectName(QStringLiteral("updateMode"));
    modes->setAccessibleName(QStringLiteral("Update Mode"));
    modes->setMaximumWidth(400);
    // The stored mode's position in updateModes picks the segment.
    modes->setCurrentIndex(int(std::find(updateModes.begin(), updateModes.end(), updates.mode) - updateModes.begin()));
    layout->addWidget(modes, 0, Qt::AlignLeft);
    // Not quiet: changing mode rebuilds the section, which updates the explanation and shows the
    // window controls only in automatic mode.
    connect(modes, &kit::SegmentedControl::currentIndexChanged, this,
            [this](int index) { m_model->setUpdateMode(updateModes[size_t(index)]); });
    layout->addWidget(label(updateModeExplanation(updates.mode), kit::TextStyle::caption, kit::Foreground::secondary,
                            QStringLiteral("updateModeExplanation"), parent));

    if (updates.mode == UpdatePolicy::UpdateMode::automatic) {
        layout->addWidget(subheading(QStringLiteral("Update Window"), parent));
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        // The hour commits are not quiet, so a change that the model reports for this section
        // rebuilds it and recomputes the warning below.
        row->addWidget(hourPicker(
            updates.windowStart, QStringLiteral("windowStartHour"), QStringLiteral("Start"),
            [this](qint64 hour) { m_model->setUpdateWindowStart(hour); }, parent));
        row->addWidget(label(QStringLiteral("to"), kit::TextStyle::body, kit::Foreground::secondary,
                             QStringLiteral("updateWindowTo"), parent));
        row->addWidget(hourPicker(
            updates.windowEnd, QStringLiteral("windowEndHour"), QStringLiteral("End"),
            [this](qint64 hour) { m_model->setUpdateWindowEnd(hour); }, parent));
        row->addStretch(1);
        layout->addLayout(row);
        auto *warning = new WarningLine(QStringLiteral("updateWindowWarning"), parent);
        // Only one warning shows, in this order: the start's, then the end's, then equal hours. A
        // start of 3 and an end of 3 gives equalWindowHours; a start outside the day shows only
        // the start's warning.
        std::optional<QString> text = storedHourWarning(updates.windowStart);
        if (!text) {
            text = storedHourWarning(updates.windowEnd);
        }
        if (!text && updates.windowStart == updates.windowEnd) {
            text = equalWindowHours;
        }
        warning->show(text);
        layout->addWidget(warning);
        layout->addWidget(subheading(QStringLiteral("Active Days"), parent));
        auto *days =
            new kit::DayChipRow([this] { return m_model->policy().updatePolicy.days; },
                                [this](Weekdays mask) { quietly([&] { m_model->setUpdateDays(mask); }); }, parent);
        days->setObjectName(QStringLiteral("updateDays"));
        layout->addWidget(days, 0, Qt::AlignLeft);
    }

    auto *pinsHeader = new QHBoxLayout;
    pinsHeader->addWidget(subheading(QStringLiteral("Version Pins"), parent));
    pinsHeader->addStretch(1);
    QToolButton *addPin =
        addItemButton(QStringLiteral("Add Pin"), QStringLiteral("Add Pin"), QStringLiteral("addPin"), parent);
    pinsHeader->addWidget(addPin);
    layout->addLayout(pinsHeader);
    // The sheet opens from the current pins each time; the list below changes only when the
    // section rebuilds.
    connect(addPin, &QToolButton::clicked, this, &PolicyEditorView::openPinSheet);
    if (updates.pinnedVersions.isEmpty()) {
        layout->addWidget(
            label(noPins, kit::TextStyle::caption, kit::Foreground::secondary, QStringLiteral("noPins"), parent));
    }
    // QMap keeps its keys in ascending order.
    for (auto it = updates.pinnedVersions.cbegin(); it != updates.pinnedVersions.cend(); ++it) {
        auto *row = new QFrame(parent);
        row->setObjectName(QStringLiteral("pinRow"));
        // The row's accessible name is the short app name, matching its first line.
        row->setAccessibleName(shortAppName(it.key()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 10, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(label(shortAppName(it.key()), kit::TextStyle::caption, kit::Foreground::primary,
                               QStringLiteral("pinApp"), row));
        texts->addWidget(label(pinnedToText(it.value()), kit::TextStyle::caption2, kit::Foreground::secondary,
                               QStringLiteral("pinVersion"), row));
        line->addLayout(texts);
        line->addStretch(1);
        QToolButton *remove =
            kit::plainSymbolButton(QString(), QStringLiteral("xmark.circle.fill"),
                                   kit::color(kit::Foreground::secondary), QStringLiteral("removePin"), row);
        remove->setAccessibleName(QStringLiteral("Remove pin of ") + shortAppName(it.key()));
        line->addWidget(remove);
        // Copied out of the iterator, because the lambda outlives this loop.
        const QString bundleId = it.key();
        // Not quiet: the rebuilt section drops the row, and the app can be offered in the sheet
        // again.
        connect(remove, &QToolButton::clicked, this, [this, bundleId] { m_model->removePin(bundleId); });
        layout->addWidget(row);
    }
}

void PolicyEditorView::openPinSheet()
{
    // The sheet can outlive the view; through the pointer, a confirm after the view is gone
    // returns false and touches nothing.
    const QPointer self(this);
    kit::openSheet(new VersionPinSheet(
        offeredPinApps(m_model->policy().updatePolicy.pinnedVersions),
        [self](const QString &bundleId, const QString &version) {
            return self && self->m_model->addPin(bundleId, version);
        },
        this));
}

// --- Folder Cleanup ---

void PolicyEditorView::buildCleanup(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, cleanupTitle, parent);
    QPushButton *add = addButton(QStringLiteral("Add Rule"), QStringLiteral("Add Cleanup Rule"),
                                 QStringLiteral("addRetentionRule"), parent);
    header->addWidget(add);
    // Adding rebuilds the section with a card for the new rule.
    connect(add, &QPushButton::clicked, this, [this] { m_model->addRetentionRule(); });
    // One label serves both states: the empty message, or an explanation once rules exist.
    const bool empty = m_model->policy().retentionRules.empty();
    layout->addWidget(label(empty ? noCleanupRules : cleanupExplanation,
                            empty ? kit::TextStyle::subheadline : kit::TextStyle::caption, kit::Foreground::secondary,
                            QStringLiteral("cleanupExplanation"), parent));
    for (const RetentionRule &rule : m_model->policy().retentionRules) {
        layout->addWidget(retentionCard(rule, parent));
    }
}

QWidget *PolicyEditorView::retentionCard(const RetentionRule &rule, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("retentionRule"), parent);
    const QUuid id = rule.id;
    auto *top = new QHBoxLayout;
    QLineEdit *name = field(rule.name, QStringLiteral("Rule name"), QStringLiteral("retentionName"), 250, frame);
    top->addWidget(name);
    top->addStretch(1);
    // The trash button starts named after the stored rule name and is renamed on each commit
    // below.
    QToolButton *remove = trashButton(accessibleDelete(rule.name), QStringLiteral("deleteRetentionRule"), frame);
    top->addWidget(remove);
    frame->contentLayout()->addLayout(top);
    commitText(name, [this, id, remove](const QString &text) {
        remove->setAccessibleName(accessibleDelete(text));
        // Quiet rename; the trash button's name is updated by hand on the line above.
        quietly([&] { m_model->setRetentionName(id, text); });
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeRetentionRule(id); });

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    folderRow->addWidget(label(QStringLiteral("Folder path"), kit::TextStyle::callout, kit::Foreground::secondary,
                               QStringLiteral("folderLabel"), frame));
    QLineEdit *folder =
        field(rule.folderPath, QStringLiteral("/Users/Shared/Capture"), QStringLiteral("retentionFolder"), 320, frame);
    folder->setAccessibleName(QStringLiteral("Folder path"));
    folderRow->addWidget(folder);
    folderRow->addStretch(1);
    frame->contentLayout()->addLayout(folderRow);
    auto *folderWarning = new WarningLine(QStringLiteral("folderWarning"), frame);
    // The warning starts from the model's check of the stored path.
    folderWarning->show(m_model->folderWarning(rule.folderPath));
    frame->addWidget(folderWarning);
    // The warning follows each keystroke, while the path itself is stored only on commit.
    connect(folder, &QLineEdit::textChanged, this,
            [this, folderWarning](const QString &text) { folderWarning->show(m_model->folderWarning(text)); });
    // Quiet, so the path field keeps focus; the warning above already tracks the text.
    commitText(folder, [this, id](const QString &text) { quietly([&] { m_model->setRetentionFolder(id, text); }); });

    auto *ageRow = new QHBoxLayout;
    ageRow->setSpacing(16);
    auto *age = new QHBoxLayout;
    age->setSpacing(6);
    age->addWidget(label(QStringLiteral("Keep the last"), kit::TextStyle::callout, kit::Foreground::secondary,
                         QStringLiteral("keepTheLast"), frame));
    // ageDisplay splits the stored hours into an amount and a unit; the stored-age comment below
    // gives 48 hours as 2 days.
    const AgeDisplay shown = ageDisplay(rule.maxAgeHours);
    // Formatted for the locale, and parsed with the same locale when read back.
    QLineEdit *amount = field(QLocale().toString(shown.amount), QString(), QStringLiteral("retentionAmount"), 0, frame);
    amount->setAccessibleName(QStringLiteral("Retention amount"));
    amount->setFixedWidth(70);
    age->addWidget(amount);
    auto *unit = new QComboBox(frame);
    unit->setObjectName(QStringLiteral("retentionUnit"));
    unit->setAccessibleName(QStringLiteral("Retention unit"));
    unit->setFixedWidth(90);
    unit->addItem(ageUnitLabel(AgeUnit::hours), int(AgeUnit::hours));
    unit->addItem(ageUnitLabel(AgeUnit::days), int(AgeUnit::days));
    // The unit's enum value doubles as its item index, which holds because hours is added before
    // days.
    unit->setCurrentIndex(int(shown.unit));
    age->addWidget(unit);
    ageRow->addLayout(age);
    ageRow->addWidget(label(QStringLiteral("File types"), kit::TextStyle::callout, kit::Foreground::secondary,
                            QStringLiteral("fileTypesLabel"), frame));
    auto *filter = new QComboBox(frame);
    filter->setObjectName(QStringLiteral("retentionFilter"));
    filter->setAccessibleName(QStringLiteral("File types"));
    filter->setMaximumWidth(240);
    for (const auto f : fileFilters) {
        filter->addItem(fileFilterLabel(f), int(f));
    }
    // Likewise, the filter's enum value is used as its item index in fileFilters order.
    filter->setCurrentIndex(int(rule.fileFilter));
    ageRow->addWidget(filter);
    ageRow->addStretch(1);
    frame->contentLayout()->addLayout(ageRow);

    // The amount and unit show the stored age again after each write (48 hours reads as 2 days).
    const auto showAge = [this, id, amount, unit] {
        for (const RetentionRule &r : m_model->policy().retentionRules) {
            if (r.id == id) {
                const AgeDisplay now = ageDisplay(r.maxAgeHours);
                amount->setText(QLocale().toString(now.amount));
                // The unit's signals are blocked while its index is reset, so this refresh cannot
                // pass for a user choice.
                const QSignalBlocker block(unit);
                unit->setCurrentIndex(int(now.unit));
                return;
            }
        }
    };
    // The amount commits only when editing finishes; there is no idle timer for this field.
    connect(amount, &QLineEdit::editingFinished, this, [this, id, amount, showAge] {
        bool ok = false;
        // Text that does not parse as a whole number in the locale is ignored, and showAge then
        // puts the stored amount back.
        const qint64 n = QLocale().toLongLong(amount->text().trimmed(), &ok);
        if (ok) {
            // The mode line names the age: the card is made afresh.
            m_model->setRetentionAmount(id, n);
        }
        // Runs even when the card is about to be rebuilt: the old widgets are only hidden and
        // scheduled for deletion, so writing to them is still valid.
        showAge();
    });
    // Not quiet: changing the unit rebuilds the card, which refreshes the amount and the mode
    // line.
    connect(unit, &QComboBox::activated, this,
            [this, id, unit](int index) { m_model->setRetentionUnit(id, AgeUnit(unit->itemData(index).toInt())); });
    connect(filter, &QComboBox::activated, this, [this, id, filter](int index) {
        // The filter is not shown in the mode line, so it is stored quietly.
        quietly([&] { m_model->setRetentionFilter(id, RetentionFileFilter(filter->itemData(index).toInt())); });
    });

    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(16);
    QCheckBox *subfolders = kit::toggle(QStringLiteral("Include subfolders"), rule.includeSubfolders,
                                        QStringLiteral("includeSubfolders"), frame);
    QCheckBox *trash = kit::toggle(QStringLiteral("Move to Trash"), rule.useTrash, QStringLiteral("useTrash"), frame);
    QCheckBox *preview = kit::toggle(QStringLiteral("Preview only"), rule.dryRun, QStringLiteral("dryRun"), frame);
    toggles->addWidget(subfolders);
    toggles->addWidget(trash);
    toggles->addWidget(preview);
    toggles->addStretch(1);
    frame->contentLayout()->addLayout(toggles);
    connect(subfolders, &QCheckBox::toggled, this,
            [this, id](bool on) { quietly([&] { m_model->setIncludeSubfolders(id, on); }); });
    connect(trash, &QCheckBox::toggled, this, [this, id](bool on) { quietly([&] { m_model->setUseTrash(id, on); }); });
    // Not quiet, unlike the other two toggles: switching preview rebuilds the card, which swaps
    // the mode line.
    connect(preview, &QCheckBox::toggled, this, [this, id](bool on) { m_model->setDryRun(id, on); });

    // Preview mode shows a plain caption; live mode shows an orange warning naming the age that
    // will be removed.
    if (rule.dryRun) {
        frame->addWidget(
            label(previewLine, kit::TextStyle::caption, kit::Foreground::secondary, QStringLiteral("modeLine"), frame));
    } else {
        auto *live = new WarningLine(QStringLiteral("modeLine"), frame);
        live->show(liveLine(rule.ageDescription()));
        frame->addWidget(live);
    }
    return frame;
}

// --- Network Shares ---

void PolicyEditorView::buildShares(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, sharesTitle, parent);
    QPushButton *add =
        addButton(QStringLiteral("Add Share"), QStringLiteral("Add Share"), QStringLiteral("addShare"), parent);
    header->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addShare(); });
    // Same pattern as cleanup: one label holds either the empty message or the explanation.
    const bool empty = m_model->policy().monitoredShares.empty();
    layout->addWidget(label(empty ? noShares : sharesExplanation,
                            empty ? kit::TextStyle::subheadline : kit::TextStyle::caption, kit::Foreground::secondary,
                            QStringLiteral("sharesExplanation"), parent));
    for (const MonitoredShare &share : m_model->policy().monitoredShares) {
        layout->addWidget(shareCard(share, parent));
    }
}

QWidget *PolicyEditorView::shareCard(const MonitoredShare &share, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("shareCard"), parent);
    const QUuid id = share.id;
    auto *top = new QHBoxLayout;
    QLineEdit *name =
        field(share.name, QStringLiteral("Display name (optional)"), QStringLiteral("shareName"), 250, frame);
    top->addWidget(name);
    top->addStretch(1);
    // Named from displayName rather than the raw name field, which may be left empty.
    QToolButton *remove = trashButton(accessibleDelete(share.displayName()), QStringLiteral("deleteShare"), frame);
    top->addWidget(remove);
    frame->contentLayout()->addLayout(top);
    // Reads the stored display name again, which may depend on more than the name field, and
    // renames the trash button to match.
    const auto relabel = [this, id, remove] {
        for (const MonitoredShare &s : m_model->policy().monitoredShares) {
            if (s.id == id) {
                remove->setAccessibleName(accessibleDelete(s.displayName()));
                return;
            }
        }
    };
    commitText(name, [this, id, relabel](const QString &text) {
        // The name is stored quietly first, so relabel reads the new value.
        quietly([&] { m_model->setShareName(id, text); });
        relabel();
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeShare(id); });

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(6);
    addressRow->addWidget(label(QStringLiteral("Address"), kit::TextStyle::callout, kit::Foreground::secondary,
                                QStringLiteral("addressLabel"), frame));
    QLineEdit *address =
        field(share.address, QStringLiteral("smb://server/share"), QStringLiteral("shareAddress"), 320, frame);
    address->setAccessibleName(QStringLiteral("Address"));
    addressRow->addWidget(address);
    addressRow->addStretch(1);
    frame->contentLayout()->addLayout(addressRow);
    auto *warning = new WarningLine(QStringLiteral("addressWarning"), frame);
    warning->show(addressWarning(share.address));
    frame->addWidget(warning);
    // Warning updates on every keystroke, before anything is stored.
    connect(address, &QLineEdit::textChanged, this,
            [warning](const QString &text) { warning->show(addressWarning(text)); });
    commitText(address, [this, id, address, relabel](const QString &text) {
        // The typed text goes to the model, which keeps the address shaped by addressForPolicy.
        quietly([&] { m_model->setShareAddress(id, text); });
        // A password typed into the address is not kept: the field shows what was stored.
        const QString stored = addressForPolicy(text);
        if (stored != text) {
            // setText does not emit textEdited, so no new idle commit starts, but textChanged
            // still refreshes the warning.
            address->setText(stored);
        }
        // The display name may follow the address, so the trash button is renamed after an address
        // commit too.
        relabel();
    });

    auto *userRow = new QHBoxLayout;
    userRow->setSpacing(6);
    userRow->addWidget(label(QStringLiteral("User name"), kit::TextStyle::callout, kit::Foreground::secondary,
                             QStringLiteral("userLabel"), frame));
    QLineEdit *user =
        field(share.username, QStringLiteral("Leave empty for guest access"), QStringLiteral("shareUser"), 250, frame);
    user->setAccessibleName(QStringLiteral("User name"));
    userRow->addWidget(user);
    userRow->addStretch(1);
    frame->contentLayout()->addLayout(userRow);
    // Stored quietly; nothing else on the card depends on the user name.
    commitText(user, [this, id](const QString &text) { quietly([&] { m_model->setShareUsername(id, text); }); });

    QCheckBox *remount = kit::toggle(QStringLiteral("Reconnect automatically when it drops"), share.autoRemount,
                                     QStringLiteral("autoRemount"), frame);
    frame->addWidget(remount);
    // Stored quietly, as no other control depends on this flag.
    connect(remount, &QCheckBox::toggled, this,
            [this, id](bool on) { quietly([&] { m_model->setShareAutoRemount(id, on); }); });
    return frame;
}

} // namespace vigilex
