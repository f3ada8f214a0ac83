// The "Assigned Machines" section of the policy editor.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/Buttons.h"
#include "console/kit/FlowLayout.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/ToolTip.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// The button of a machine offered under "Available Machines": the plus symbol beside the machine's name and,
// when it differs, its serial. Names from the roster can be long: the lines are shortened to the room the
// form gives the button (the flow of buttons narrows a button wider than the form), never widening the form.
class OfferedMachineButton : public QToolButton
{
public:
    // Lays out a row holding the symbol and a column of one or two lines. When shownName equals
    // serialNumber, only the name line is added, so a serial is never shown twice.
    OfferedMachineButton(const RosterMachine &machine, QWidget *parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("availableMachine"));
        const QString shownName = machine.shownName();
        // The accessible name starts with "Assign" because a click assigns this machine through
        // the connection in buildMachines.
        setAccessibleName(QStringLiteral("Assign ") + shownName);
        // The tool tip carries the whole name, since the visible line may be shortened.
        kit::setPlainTextToolTip(this, shownName);
        // Preferred width lets the flow layout narrow the button toward its minimum, while Fixed
        // height keeps it at the height of its lines.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 3, 8, 3);
        row->setSpacing(6);
        auto *symbol = new QLabel(this);
        // The pixmap is made at the tool button's iconSize, so the symbol matches the size of the
        // button's own icons.
        symbol->setPixmap(
            kit::symbolIcon(QStringLiteral("plus.circle.fill"), kit::color(kit::SystemColor::blue)).pixmap(iconSize()));
        row->addWidget(symbol);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(0);
        lines->addWidget(kit::chipLine(shownName, kit::ChipLine::name, kit::Foreground::primary,
                                       QStringLiteral("offeredName"), this));
        if (shownName != machine.serialNumber) {
            lines->addWidget(kit::chipLine(machine.serialNumber, kit::ChipLine::identifier, kit::Foreground::secondary,
                                           QStringLiteral("offeredSerial"), this));
        }
        // Stretch 1 gives the lines all the width left after the symbol, which is where shortening
        // happens.
        row->addLayout(lines, 1);
        // A click anywhere on the button is the button's.
        for (QLabel *label : findChildren<QLabel *>()) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    // Its size is its content's; it can narrow down to what the shortened lines need.
    QSize sizeHint() const override { return layout()->totalSizeHint(); }
    // The minimum comes from the layout, margins included, so the flow layout cannot squeeze the
    // button below what its shortened lines need.
    QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }
};

} // namespace

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

// Adds, in order, the title, the assigned chips (or a placeholder when none are assigned), the
// offered machines (only when there are any) and the manual entry row. Every click only calls a
// model method. The lambdas capture serials by value, so a click acts on the serial its widget was
// built for and not on an element of a list that a model edit may change.
void PolicyEditorView::buildMachines(QVBoxLayout *layout, QWidget *parent)
{
    layout->addWidget(kit::titleLabel(machinesTitle, parent));
    const DevicePolicy &policy = m_model->policy();
    const std::vector<RosterMachine> &machines = m_model->knownMachines();
    // An empty assigned list shows the placeholder label instead of an empty flow.
    if (policy.assignedSerials.isEmpty()) {
        layout->addWidget(kit::textLabel(noMachines, kit::TextStyle::subheadline, kit::Foreground::secondary,
                                         QStringLiteral("noMachines"), parent));
    } else {
        auto *chips = new QWidget(parent);
        chips->setObjectName(QStringLiteral("assignedMachines"));
        auto *flow = new kit::FlowLayout(chips, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &serial : policy.assignedSerials) {
            auto *chip = new QFrame(chips);
            chip->setObjectName(QStringLiteral("assignedChip"));
            chip->setAccessibleName(serial);
            // The object-name selector limits the tinted, rounded background to the chip frame, so
            // its child labels and remove button keep their own look. HexArgb keeps the 15% alpha
            // in the colour string.
            chip->setStyleSheet(
                QStringLiteral("QFrame#assignedChip { background: %1; border-radius: 12px; }")
                    .arg(kit::withOpacity(kit::color(kit::SystemColor::blue), 0.15).name(QColor::HexArgb)));
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(10, 4, 6, 4);
            row->setSpacing(4);
            auto *lines = new QVBoxLayout;
            lines->setSpacing(0);
            // Long names and serials are shortened to the room the form gives the chip (whole in their tool
            // tips and accessible texts).
            const ChipText text = chipText(serial, machines);
            if (text.name) {
                lines->addWidget(kit::chipLine(*text.name, kit::ChipLine::name, kit::Foreground::primary,
                                               QStringLiteral("chipName"), chip));
            }
            // The serial line is always present; it is drawn secondary only when chipText marks it
            // so, otherwise it is the chip's main line.
            lines->addWidget(
                kit::chipLine(serial, kit::ChipLine::identifier,
                              text.serialIsSecondary ? kit::Foreground::secondary : kit::Foreground::primary,
                              QStringLiteral("chipSerial"), chip));
            row->addLayout(lines, 1);
            // The button has no text, only a symbol, so the accessible name and tool tip below are
            // its only words.
            QToolButton *remove =
                kit::plainSymbolButton(QString(), QStringLiteral("xmark.circle.fill"),
                                       kit::color(kit::Foreground::secondary), QStringLiteral("removeSerial"), chip);
            remove->setAccessibleName(QStringLiteral("Remove ") + serial);
            kit::setPlainTextToolTip(remove, QStringLiteral("Remove ") + serial);
            row->addWidget(remove);
            connect(remove, &QToolButton::clicked, this, [this, serial] { m_model->removeSerial(serial); });
            flow->addWidget(chip);
        }
        layout->addWidget(chips);
    }

    const std::vector<RosterMachine> available = availableMachines(policy, machines);
    if (!available.empty()) {
        layout->addWidget(subheading(availableMachinesTitle, parent));
        auto *buttons = new QWidget(parent);
        buttons->setObjectName(QStringLiteral("availableMachines"));
        auto *flow = new kit::FlowLayout(buttons, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const RosterMachine &machine : available) {
            auto *button = new OfferedMachineButton(machine, buttons);
            // The serial is copied out before capture because `machine` refers into `available`, a
            // local vector that ends with this function.
            const QString serial = machine.serialNumber;
            connect(button, &QToolButton::clicked, this, [this, serial] { m_model->assignMachine(serial); });
            flow->addWidget(button);
        }
        layout->addWidget(buttons);
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The field starts with the model's pending text, so typed text shown here matches what
    // canAddManualSerial checks.
    QLineEdit *manual =
        kit::textField(m_model->newSerial(), manualSerialPlaceholder, QStringLiteral("manualSerial"), 260, parent);
    manual->setMinimumWidth(200);
    row->addWidget(manual);
    auto *add = new QPushButton(QStringLiteral("Add"), parent);
    add->setObjectName(QStringLiteral("addSerial"));
    add->setAccessibleName(QStringLiteral("Add Serial"));
    row->addWidget(add);
    auto *mine = new QPushButton(thisComputer, parent);
    mine->setObjectName(QStringLiteral("addThisComputer"));
    mine->setAccessibleName(thisComputer);
    // The enabled state is read once, when the row is built.
    mine->setEnabled(m_model->canAddThisComputer());
    row->addWidget(mine);
    row->addStretch(1);
    layout->addLayout(row);
    // refresh is run once now for the starting state and again after each keystroke.
    const auto refresh = [this, add] { add->setEnabled(m_model->canAddManualSerial()); };
    refresh();
    connect(manual, &QLineEdit::textChanged, this, [this, refresh](const QString &text) {
        // The model must hold the new text before refresh runs, because canAddManualSerial reads
        // the stored text and not the field.
        m_model->setNewSerial(text);
        refresh();
    });
    // Return goes through the button's click, and QAbstractButton::click does nothing on a
    // disabled button, so Return cannot add while Add is disabled.
    connect(manual, &QLineEdit::returnPressed, add, &QPushButton::click);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addManualSerial(); });
    connect(mine, &QPushButton::clicked, this, [this] { m_model->addThisComputer(); });
}

} // namespace vigilex
