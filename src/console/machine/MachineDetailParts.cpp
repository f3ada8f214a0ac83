/*
 * Builds the widgets of a machine page: the header (name shown or edited in place, serial, last
 * check-in with its health colour, per-machine alert mute), the grid of detail tiles, a titled
 * section frame, a list model of recent network events, and the dialogs that schedule an update or
 * a restart. The widgets keep no fleet state of their own. The header reports renames and mute
 * choices through its callbacks and is repainted by each show() call. The sheets read and write
 * the scheduling state on MachineDetailModel and re-evaluate their Schedule button whenever that
 * model reports a relevant change.
 */
#include "console/machine/MachineDetailParts.h"

#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineSectionTexts.h"
#include "console/machine/SectionParts.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex::machinepage {

// ---------------------------------------------------------------------------------------------------------
// Header

MachineHeader::MachineHeader(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("machineHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // The icon, with the health badge at its bottom-trailing corner.
    auto *icon = new QWidget(this);
    // The icon square has no layout, so its children are placed by geometry: the symbol covers all
    // 56×56, and the badge is moved so its size hint ends at the bottom-right corner.
    icon->setFixedSize(56, 56);
    auto *symbol =
        new kit::SymbolLabel(QStringLiteral("desktopcomputer"), kit::color(kit::SystemColor::blue), 22, icon);
    symbol->setGeometry(0, 0, 56, 56);
    symbol->setAlignment(Qt::AlignCenter);
    m_badge = new ReportingHealthBadge(ReportingHealth::unknown, 18, icon);
    m_badge->setObjectName(QStringLiteral("healthBadge"));
    // For example, a badge whose hint is 18×18 lands at (38, 38).
    m_badge->move(56 - m_badge->sizeHint().width(), 56 - m_badge->sizeHint().height());
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    // Page 0 of the stack holds the name, rename button and tag; page 1 holds the field, save,
    // cancel and error. beginEditing and endEditing switch pages by index, so the order of the
    // addWidget calls matters.
    m_nameStack = new QStackedWidget(this);
    auto *showing = new QWidget(m_nameStack);
    auto *showingRow = new QHBoxLayout(showing);
    showingRow->setContentsMargins(0, 0, 0, 0);
    showingRow->setSpacing(8);
    m_name = sectionLabel(QStringLiteral("machineName"), showing);
    m_name->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    showingRow->addWidget(m_name);
    auto *rename =
        kit::plainSymbolButton(QString(), QStringLiteral("pencil.circle"), kit::color(kit::Foreground::secondary),
                               QStringLiteral("renameButton"), showing);
    rename->setToolTip(QStringLiteral("Rename this machine"));
    rename->setAccessibleName(QStringLiteral("Rename this machine"));
    connect(rename, &QToolButton::clicked, this, &MachineHeader::beginEditing);
    showingRow->addWidget(rename);
    m_tag = sectionLabel(QStringLiteral("thisComputerTag"), showing);
    // The tag's text is set once here; show() only toggles its visibility.
    setLabelText(m_tag, thisComputerTag());
    m_tag->setFont(kit::textFont(kit::TextStyle::caption));
    m_tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 8px; }")
                             .arg(kit::styleSheetColor(kit::color(kit::SystemColor::blue)),
                                  kit::styleSheetColor(kit::withOpacity(kit::color(kit::SystemColor::blue), 0.15))));
    showingRow->addWidget(m_tag);
    showingRow->addStretch(1);
    m_nameStack->addWidget(showing);

    auto *editing = new QWidget(m_nameStack);
    auto *editingRow = new QHBoxLayout(editing);
    editingRow->setContentsMargins(0, 0, 0, 0);
    editingRow->setSpacing(8);
    m_nameField = new QLineEdit(editing);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setAccessibleName(QStringLiteral("Machine name"));
    m_nameField->setPlaceholderText(QStringLiteral("Machine name"));
    m_nameField->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    m_nameField->setMaximumWidth(240);
    // Return in the field and the save button both run save(), so both pass through the same name
    // check.
    connect(m_nameField, &QLineEdit::returnPressed, this, &MachineHeader::save);
    editingRow->addWidget(m_nameField);
    m_saveName = kit::plainSymbolButton(QString(), QStringLiteral("checkmark.circle.fill"),
                                        kit::color(kit::SystemColor::green), QStringLiteral("saveNameButton"), editing);
    m_saveName->setAccessibleName(QStringLiteral("Save name"));
    m_saveName->setToolTip(QStringLiteral("Save name"));
    connect(m_saveName, &QToolButton::clicked, this, &MachineHeader::save);
    editingRow->addWidget(m_saveName);
    auto *cancel =
        kit::plainSymbolButton(QString(), QStringLiteral("xmark.circle.fill"), kit::color(kit::Foreground::secondary),
                               QStringLiteral("cancelRenameButton"), editing);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setToolTip(QStringLiteral("Cancel"));
    connect(cancel, &QToolButton::clicked, this, &MachineHeader::endEditing);
    editingRow->addWidget(cancel);
    m_saveError = sectionLabel(QStringLiteral("renameError"), editing);
    kit::styleLabel(m_saveError, kit::TextStyle::caption, kit::color(kit::SystemColor::red));
    m_saveError->hide();
    editingRow->addWidget(m_saveError);
    editingRow->addStretch(1);
    m_nameStack->addWidget(editing);
    // The Maximum vertical policy keeps the name row from growing taller than its content in the
    // column.
    m_nameStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_nameStack);

    m_serial = sectionLabel(QStringLiteral("machineSerial"), this);
    m_serial->setFont(kit::monospacedFont(kit::TextStyle::body));
    kit::styleLabel(m_serial, kit::TextStyle::body, kit::Foreground::secondary);
    m_serial->setFont(kit::monospacedFont(kit::TextStyle::body));
    m_serial->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_serial);

    auto *seenRow = new QHBoxLayout();
    seenRow->setSpacing(6);
    m_dot = new kit::SymbolLabel(QStringLiteral("circle.fill"), kit::color(kit::Foreground::secondary), 8, this);
    seenRow->addWidget(m_dot);
    m_lastSeen = sectionLabel(QStringLiteral("lastSeen"), this);
    kit::styleLabel(m_lastSeen, kit::TextStyle::subheadline, kit::Foreground::secondary);
    seenRow->addWidget(m_lastSeen);
    seenRow->addStretch(1);
    column->addLayout(seenRow);
    row->addLayout(column, 1);

    // The mute control: a menu while unmuted, the unmute button and the time left while muted.
    auto *mute = new QVBoxLayout();
    mute->setSpacing(4);
    m_muteMenu = kit::plainSymbolButton(QString(), QStringLiteral("bell.fill"), kit::color(kit::Foreground::secondary),
                                        QStringLiteral("muteMenu"), this);
    m_muteMenu->setAccessibleName(QStringLiteral("Mute alerts for this machine"));
    m_muteMenu->setToolTip(QStringLiteral("Mute alerts for this machine"));
    // With InstantPopup, a click opens the menu at once instead of firing the button's own click.
    m_muteMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_muteMenu);
    menu->setObjectName(QStringLiteral("muteChoices"));
    for (const MuteChoice &choice : muteChoices()) {
        QAction *action = menu->addAction(kit::symbolIcon(choice.symbol), choice.text);
        // The duration is copied out of the choice so that each action's lambda keeps its own
        // value.
        const AlertSuppression::Duration duration = choice.duration;
        connect(action, &QAction::triggered, this, [this, duration] {
            // An unset callback makes the choice do nothing.
            if (m_callbacks.mute) {
                m_callbacks.mute(duration);
            }
        });
    }
    m_muteMenu->setMenu(menu);
    mute->addWidget(m_muteMenu, 0, Qt::AlignHCenter);
    m_unmute = kit::plainSymbolButton(QString(), QStringLiteral("bell.slash.fill"),
                                      kit::color(kit::SystemColor::orange), QStringLiteral("unmuteButton"), this);
    m_unmute->setAccessibleName(QStringLiteral("Unmute alerts for this machine"));
    m_unmute->setToolTip(QStringLiteral("Unmute alerts for this machine"));
    connect(m_unmute, &QToolButton::clicked, this, [this] {
        if (m_callbacks.unmute) {
            m_callbacks.unmute();
        }
    });
    mute->addWidget(m_unmute, 0, Qt::AlignHCenter);
    m_remaining = sectionLabel(QStringLiteral("muteRemaining"), this);
    kit::styleLabel(m_remaining, kit::TextStyle::caption2, kit::color(kit::SystemColor::orange));
    mute->addWidget(m_remaining, 0, Qt::AlignHCenter);
    mute->addStretch(1);
    row->addLayout(mute);
}

// Called again on every update with fresh data; the machine is copied so beginEditing can seed the
// field from the last display name shown.
void MachineHeader::show(const RosterMachine &machine, bool isThisComputer, const std::optional<AlertSuppression> &mute,
                         const QDateTime &now)
{
    m_machine = machine;
    // An empty display name falls back to the serial number as the title.
    setLabelText(m_name, machine.displayName.isEmpty() ? machine.serialNumber : machine.displayName);
    m_tag->setVisible(isThisComputer);
    setLabelText(m_serial, machine.serialNumber);
    setLabelText(m_lastSeen, lastSeenText(machine, now));
    // One health value, derived from the last check-in against `now`, colours both the badge and
    // the dot.
    const ReportingHealth health = ReportingHealth::fromLastSeen(machine.lastCheckIn, now);
    m_badge->setHealth(health);
    m_dot->setColor(healthColor(health));
    // Either the mute menu or the unmute button with its time left is visible, never both.
    const MuteState state = muteState(mute, now);
    m_muteMenu->setVisible(!state.muted);
    m_unmute->setVisible(state.muted);
    m_remaining->setVisible(state.muted);
    setLabelText(m_remaining, state.remaining);
}

void MachineHeader::beginEditing()
{
    // The field starts from the display name rather than the shown title, so a machine with no
    // display name is edited from an empty field showing the placeholder.
    m_nameField->setText(m_machine.displayName);
    m_saveError->hide();
    m_nameStack->setCurrentIndex(1);
    m_nameField->setFocus();
    m_nameField->selectAll();
}

void MachineHeader::save()
{
    // A name that nameToSave rejects leaves the editor open and shows no error.
    const std::optional<QString> name = nameToSave(m_nameField->text());
    if (!name) {
        return; // editing goes on
    }
    m_saveName->setEnabled(false);
    // A new name may make the main window build a new page for the machine: this one goes later.
    QPointer<MachineHeader> self(this);
    // With no callback set, `saved` is false and the error is shown.
    const bool saved = m_callbacks.saveName && m_callbacks.saveName(*name);
    // Every line after this touches members, so it must stop if the callback destroyed this
    // header.
    if (!self) {
        return;
    }
    m_saveName->setEnabled(true);
    if (!saved) {
        setSaveError(QStringLiteral("The name could not be saved."));
        return;
    }
    endEditing();
}

void MachineHeader::setSaveError(const QString &error)
{
    setLabelText(m_saveError, error);
    // An empty error hides the label instead of showing a blank line.
    m_saveError->setVisible(!error.isEmpty());
}

void MachineHeader::endEditing()
{
    m_saveError->hide();
    // The field's text is left as typed; beginEditing reseeds it at the next edit.
    m_nameStack->setCurrentIndex(0);
}

// ---------------------------------------------------------------------------------------------------------
// Details card

MachineDetailsCard::MachineDetailsCard(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("machineDetails"));
    setAccessibleName(QStringLiteral("Machine Details"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *title = sectionLabel(QStringLiteral("machineDetailsTitle"), this);
    setLabelText(title, QStringLiteral("Machine Details"));
    title->setFont(kit::textFont(kit::TextStyle::headline));
    column->addWidget(title);
    m_grid = new QGridLayout();
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
    // Three equally stretched columns; tiles fill them row by row.
    for (int c = 0; c < 3; ++c) {
        m_grid->setColumnStretch(c, 1);
    }
    column->addLayout(m_grid);
}

void MachineDetailsCard::show(const std::vector<DetailTile> &tiles)
{
    // Only the titles and values, compared in order, decide whether the grid is rebuilt.
    bool same = tiles.size() == m_shown.size();
    for (size_t i = 0; same && i < tiles.size(); ++i) {
        same = tiles[i].title == m_shown[i].title && tiles[i].value == m_shown[i].value;
    }
    // Unchanged tiles keep their existing widgets, so repeated updates with the same values
    // rebuild nothing.
    if (same && m_grid->count() > 0) {
        return;
    }
    m_shown = tiles;
    // takeAt(0) is repeated until it returns null, emptying the grid; each tile widget is deleted,
    // then its layout item.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const DetailTile &tile : tiles) {
        auto *frame = new QFrame(this);
        // The per-tile object name is used as the stylesheet selector, so the background applies
        // only to this frame and not to the QLabels inside it, which are QFrames too.
        frame->setObjectName(QStringLiteral("tile.") + tile.title);
        frame->setAccessibleName(tile.title + QStringLiteral(": ") + tile.value);
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }")
                                 .arg(frame->objectName(), kit::styleSheetColor(kit::withOpacity(
                                                               kit::color(kit::Foreground::quaternary), 0.25))));
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto *head = new QHBoxLayout();
        head->setSpacing(6);
        head->addWidget(new kit::SymbolLabel(tile.symbol, kit::color(kit::Foreground::secondary), 10, frame));
        auto *title = sectionLabel(QStringLiteral("tileTitle"), frame);
        setLabelText(title, tile.title);
        kit::styleLabel(title, kit::TextStyle::caption, kit::Foreground::secondary);
        head->addWidget(title);
        head->addStretch(1);
        column->addLayout(head);
        auto *value = sectionLabel(QStringLiteral("tileValue"), frame);
        setLabelText(value, tile.value);
        value->setFont(kit::textFont(kit::TextStyle::title3, QFont::Bold));
        column->addWidget(value);
        // Tiles are placed in reading order; for example, index 4 goes to row 1, column 1.
        m_grid->addWidget(frame, index / 3, index % 3);
        ++index;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Section slots

SectionSlot::SectionSlot(const QString &objectName, const QString &title, const QString &symbol, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The title row ends in a stretch, so anything added to m_head later lands at the row's
    // trailing edge; content goes into m_body under the title.
    auto *head = m_head = new QHBoxLayout();
    head->setSpacing(6);
    head->addWidget(new kit::SymbolLabel(symbol, kit::color(kit::Foreground::primary), 13, this));
    auto *label = sectionLabel(QStringLiteral("sectionTitle"), this);
    setLabelText(label, title);
    label->setFont(kit::textFont(kit::TextStyle::headline));
    head->addWidget(label);
    head->addStretch(1);
    column->addLayout(head);
    m_body = new QVBoxLayout();
    m_body->setSpacing(12);
    column->addLayout(m_body);
}

// ---------------------------------------------------------------------------------------------------------
// Network events

NetworkEventListModel::NetworkEventListModel(std::function<QDateTime()> now, QObject *parent)
    : QAbstractListModel(parent), m_now(std::move(now))
{
}

void NetworkEventListModel::setEvents(const std::vector<NetworkEvent> &events)
{
    // At most networklog::kShownEvents events are kept, taken from the front of the list, and a
    // reset replaces every row at once.
    const size_t shown = std::min<size_t>(events.size(), networklog::kShownEvents);
    beginResetModel();
    m_events.assign(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(shown));
    endResetModel();
}

int NetworkEventListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_events.size());
}

QVariant NetworkEventListModel::data(const QModelIndex &index, int role) const
{
    // A row outside the current list returns an empty QVariant rather than reading past m_events.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const NetworkEvent &event = m_events[static_cast<size_t>(index.row())];
    // The relative time is worked out at each data() call from m_now, so the text ages on repaint
    // without another setEvents.
    const QString time = telemetryRelativeTimeText(event.timestamp, m_now());
    switch (role) {
    case Qt::DisplayRole:
        // The display and accessible texts join the same three parts, with two spaces here and
        // commas for assistive tools.
        return event.title + QStringLiteral("  ") + event.detail + QStringLiteral("  ") + time;
    case Qt::AccessibleTextRole:
        return event.title + QStringLiteral(", ") + event.detail + QStringLiteral(", ") + time;
    case Qt::DecorationRole:
        return kit::symbolIcon(event.icon, eventColor(event.color));
    case Qt::BackgroundRole:
        // The row background is the event's colour at 8% opacity.
        return kit::withOpacity(eventColor(event.color), 0.08);
    case TitleRole:
        return event.title;
    case DetailRole:
        return event.detail;
    case TimeRole:
        return time;
    case ColorRole:
        // ColorRole returns the event's own colour value, before eventColor maps it to a QColor.
        return event.color;
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------------------
// Sheets

namespace {

QDateTimeEdit *dateTimeField(const QString &objectName, const QString &accessibleName, const QDateTime &value,
                             const QDateTime &minimum, QWidget *parent)
{
    auto *field = new QDateTimeEdit(parent);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setCalendarPopup(true);
    // The field shows and edits local time; the values passed in are converted with toLocalTime,
    // and the sheets convert edits back to UTC.
    field->setTimeSpec(Qt::LocalTime);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The minimum is set before the value, so a value earlier than the minimum is shown as the
    // minimum.
    field->setMinimumDateTime(minimum.toLocalTime());
    field->setDateTime(value.toLocalTime());
    return field;
}

} // namespace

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
    m_date = dateTimeField(QStringLiteral("updateAt"), QStringLiteral("Update At"), m_model.scheduledDate(),
                           m_model.now(), this);
    form->addRow(QStringLiteral("Update At"), m_date);
    column->addLayout(form);
    // Missing and empty release notes both leave the notes section out.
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
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &date) { m_model.setScheduledDate(date.toUTC()); });
    connect(&m_model, &MachineDetailModel::changed, this, [this](MachineDetailModel::Parts parts) {
        // Only schedule changes re-evaluate the button; other parts of the page are ignored here.
        if (parts & MachineDetailModel::SchedulePart) {
            refreshEnabling();
        }
    });
    // Sets the button's first state before any change arrives.
    refreshEnabling();
}

void ScheduleUpdateSheet::refreshEnabling()
{
    m_schedule->setEnabled(m_model.canScheduleUpdate());
}

void ScheduleUpdateSheet::schedule()
{
    // The model checks again: a second press while the first request runs, or a date that has passed,
    // sends nothing.
    QPointer<ScheduleUpdateSheet> sheet(this);
    // The coroutine takes its state as parameters rather than captures, so the pointers and bundle
    // id live in its frame after schedule() returns. QPointer covers the sheet closing or the
    // model going away while the request waits.
    [](QPointer<ScheduleUpdateSheet> sheet, QPointer<MachineDetailModel> model, QString bundleId) -> QCoro::Task<> {
        if (!model) {
            co_return;
        }
        const bool sent = co_await model->scheduleUpdate(bundleId);
        // The sheet closes only when the update was sent and the sheet still exists; otherwise it
        // stays open for another try.
        if (sheet && sent) {
            sheet->accept();
        }
    }(sheet, QPointer<MachineDetailModel>(&m_model), m_update.bundleId);
    // Re-checks the button once the request has started.
    refreshEnabling();
}

RestartScheduleSheet::RestartScheduleSheet(MachineDetailModel &model, const QString &machineName, QWidget *parent)
    : QDialog(parent), m_model(model)
{
    // With no target set, the sheet uses a default target, which has no bundle id and so reads as
    // the whole machine.
    const RestartScheduleTarget target = model.restartScheduleTarget().value_or(RestartScheduleTarget{});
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
    m_date = dateTimeField(QStringLiteral("restartAt"), QStringLiteral("Restart at"), model.restartScheduleDate(),
                           model.now(), this);
    form->addRow(QStringLiteral("Restart at"), m_date);
    column->addLayout(form);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(column, this, QStringLiteral("Schedule"), QStringLiteral("scheduleButton"), 8);
    m_schedule = buttons.confirm;
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_schedule, &QPushButton::clicked, this, [this] {
        // Checks again at the press, since the date may have fallen behind now after the last
        // tick.
        if (!m_model.canScheduleRestart()) {
            refreshEnabling();
            return;
        }
        // The request is started without waiting for its reply; the dialog closes at once, and the
        // outcome is left to the model.
        [](QPointer<MachineDetailModel> model) -> QCoro::Task<> {
            if (model) {
                co_await model->scheduleRestart();
            }
        }(QPointer<MachineDetailModel>(&m_model));
        accept();
    });
    // finished fires for both accept and reject, so closing the sheet either way ends the schedule
    // on the model.
    connect(this, &QDialog::finished, this, [this] { m_model.endRestartSchedule(); });
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &date) { m_model.setRestartScheduleDate(date.toUTC()); });
    connect(&m_model, &MachineDetailModel::changed, this, [this](MachineDetailModel::Parts parts) {
        // Page feedback changes count too, because a running page command disables Schedule.
        if (parts & (MachineDetailModel::SchedulePart | MachineDetailModel::PageFeedbackPart)) {
            refreshEnabling();
        }
    });
    // Each second: the earliest time offered moves on with the clock, and "Schedule" follows the date.
    auto *tick = new QTimer(this);
    // A one-second tick keeps both the minimum date and the button in step with the clock.
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, this, &RestartScheduleSheet::refreshEnabling);
    tick->start();
    refreshEnabling();
}

void RestartScheduleSheet::refreshEnabling()
{
    const QDateTime earliest = m_model.now().toLocalTime();
    // The minimum only moves forward, and the field clamps a chosen date that has fallen behind
    // it.
    if (m_date->minimumDateTime() < earliest) {
        m_date->setMinimumDateTime(earliest);
    }
    // The model alone decides whether Schedule may be pressed.
    m_schedule->setEnabled(m_model.canScheduleRestart());
}

} // namespace vigilex::machinepage
