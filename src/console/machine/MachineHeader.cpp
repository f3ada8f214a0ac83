/*
 * Builds the top of a machine's page: an icon with a health badge, the name with a rename control
 * and the "this computer" tag, the serial, the last-seen line, and the mute control. show() fills
 * all of these from one machine, its mute state and the current time, and keeps the machine for
 * renaming. Renaming switches a stacked widget from its showing page to its editing page. save()
 * checks the text with nameToSave, passes it to the saveName callback and returns to showing only
 * on success. Mute choices and unmute go out through callbacks, each skipped when unset.
 */
#include "console/machine/MachineHeader.h"

#include "console/kit/Buttons.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/ReportingHealthBadge.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineDetailTexts.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex::machinepage {

MachineHeader::MachineHeader(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("machineHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // The icon, with the health badge at its bottom-trailing corner.
    auto *icon = new QWidget(this);
    icon->setFixedSize(56, 56);
    auto *symbol =
        new kit::SymbolLabel(QStringLiteral("desktopcomputer"), kit::color(kit::SystemColor::blue), 22, icon);
    symbol->setGeometry(0, 0, 56, 56);
    symbol->setAlignment(Qt::AlignCenter);
    m_badge = new ReportingHealthBadge(ReportingHealth::unknown, 18, icon);
    m_badge->setObjectName(QStringLiteral("healthBadge"));
    // The badge's bottom-right corner is pinned to the icon's 56×56 corner using its size hint.
    // For example, a hint of 20×20 puts it at (36, 36).
    m_badge->move(56 - m_badge->sizeHint().width(), 56 - m_badge->sizeHint().height());
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout();
    column->setSpacing(4);
    // The order of addWidget calls fixes the indices that beginEditing and endEditing switch
    // between: the showing page is 0 and the editing page is 1.
    m_nameStack = new QStackedWidget(this);
    auto *showing = new QWidget(m_nameStack);
    auto *showingRow = new QHBoxLayout(showing);
    showingRow->setContentsMargins(0, 0, 0, 0);
    showingRow->setSpacing(8);
    // A long name is shortened to the room left beside the controls (the whole name in its tool tip and for
    // assistive technology), so the rename, mute and tag stay on screen.
    m_name = new kit::ElidedLabel(QString(), Qt::ElideRight, showing);
    m_name->setObjectName(QStringLiteral("machineName"));
    m_name->setFont(kit::textFont(kit::TextStyle::title2, QFont::Bold));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    showingRow->addWidget(m_name);
    auto *rename =
        kit::plainSymbolButton(QString(), QStringLiteral("pencil.circle"), kit::color(kit::Foreground::secondary),
                               QStringLiteral("renameButton"), showing);
    rename->setToolTip(QStringLiteral("Rename this machine"));
    rename->setAccessibleName(QStringLiteral("Rename this machine"));
    connect(rename, &QToolButton::clicked, this, &MachineHeader::beginEditing);
    showingRow->addWidget(rename);
    m_tag = sectionLabel(QStringLiteral("thisComputerTag"), showing);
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
    // Pressing Return in the field saves, the same as the save button does.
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
    // The Maximum vertical policy keeps the stack from growing taller than its pages' size hint
    // when the column has spare height.
    m_nameStack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_nameStack);

    m_serial = sectionLabel(QStringLiteral("machineSerial"), this);
    m_serial->setFont(kit::monospacedFont(kit::TextStyle::body));
    kit::styleLabel(m_serial, kit::TextStyle::body, kit::Foreground::secondary);
    // The monospaced font is applied again after styleLabel, so that it is the font the serial
    // ends with, whatever styleLabel sets.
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
    m_muteMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_muteMenu);
    menu->setObjectName(QStringLiteral("muteChoices"));
    for (const MuteChoice &choice : muteChoices()) {
        QAction *action = menu->addAction(kit::symbolIcon(choice.symbol), choice.text);
        // Each choice's duration is copied into its own lambda, so each menu action mutes for the
        // duration of the choice it was built from.
        const AlertSuppression::Duration duration = choice.duration;
        connect(action, &QAction::triggered, this, [this, duration] {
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

void MachineHeader::show(const RosterMachine &machine, bool isThisComputer, const std::optional<AlertSuppression> &mute,
                         const QDateTime &now)
{
    m_machine = machine;
    const QString name = machine.shownName();
    m_name->setFullText(name);
    m_name->setAccessibleName(name);
    m_tag->setVisible(isThisComputer);
    setLabelText(m_serial, machine.serialNumber);
    setLabelText(m_lastSeen, lastSeenText(machine, now));
    const ReportingHealth health = ReportingHealth::fromLastSeen(machine.lastCheckIn, now);
    m_badge->setHealth(health);
    m_dot->setColor(healthColor(health));
    const MuteState state = muteState(mute, now);
    // Exactly one mute control shows at a time: the menu while unmuted, or the unmute button with
    // the time left while muted.
    m_muteMenu->setVisible(!state.muted);
    m_unmute->setVisible(state.muted);
    m_remaining->setVisible(state.muted);
    setLabelText(m_remaining, state.remaining);
}

void MachineHeader::beginEditing()
{
    // The field starts from the stored displayName rather than the shown name. selectAll below
    // then makes typing replace it whole.
    m_nameField->setText(m_machine.displayName);
    m_saveError->hide();
    m_nameStack->setCurrentIndex(1);
    m_nameField->setFocus();
    m_nameField->selectAll();
}

void MachineHeader::save()
{
    // When nameToSave gives no name, nothing changes and no error shows; the editor stays open for
    // more typing.
    const std::optional<QString> name = nameToSave(m_nameField->text());
    if (!name) {
        return; // editing goes on
    }
    // The save button stays disabled for as long as the callback runs.
    m_saveName->setEnabled(false);
    // A new name may make the main window build a new page for the machine: this one goes later.
    QPointer<MachineHeader> self(this);
    // A missing saveName callback counts as a failed save and brings up the error.
    const bool saved = m_callbacks.saveName && m_callbacks.saveName(*name);
    // If the callback led to this header's deletion, every member is gone, so the method must
    // return before touching them.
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
    // Passing an empty error hides the label rather than leaving a blank gap beside the field.
    m_saveError->setVisible(!error.isEmpty());
}

void MachineHeader::endEditing()
{
    m_saveError->hide();
    // The field's text is left in place here; the next beginEditing refills it from the machine.
    m_nameStack->setCurrentIndex(0);
}

} // namespace vigilex::machinepage
