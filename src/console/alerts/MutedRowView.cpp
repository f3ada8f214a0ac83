/*
 * Draws one row of a muted machine or location and updates its texts in place. The constructor
 * builds the row for its kind: the serial label exists only for a machine. The Unmute click goes
 * straight to the caller's callback. showMute writes the name, serial, status and the button's
 * accessible name, each only when it differs from what is shown.
 */
#include "console/alerts/MutedRowView.h"

#include "console/alerts/AlertActionsBar.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vigilex::alerts {

namespace {

void showText(QLabel *label, const QString &text)
{
    // Setting the text only when it differs avoids rewriting a label with the same text on every
    // load or tick.
    if (label->text() != text) {
        label->setText(text);
    }
}

} // namespace

MutedRowView::MutedRowView(Kind kind, std::function<void()> onUnmute, QWidget *parent) : QWidget(parent)
{
    const bool machine = kind == Kind::machine;
    setObjectName(machine ? QStringLiteral("mutedMachineRow") : QStringLiteral("mutedLocationRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        new kit::SymbolLabel(QStringLiteral("bell.slash.fill"), kit::color(kit::SystemColor::orange), 10, this));
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    kit::styleLabel(m_name, kit::TextStyle::caption);
    layout->addWidget(m_name);
    // Only a machine row gets the serial label; a location row leaves m_serial null, which
    // showMute checks before using it.
    if (machine) {
        m_serial = new QLabel(this);
        m_serial->setTextFormat(Qt::PlainText);
        m_serial->setFont(kit::monospacedFont(kit::TextStyle::caption2));
        kit::setForegroundColor(m_serial, kit::color(kit::Foreground::tertiary));
        layout->addWidget(m_serial);
    }
    m_status = new QLabel(this);
    m_status->setObjectName(machine ? QStringLiteral("mutedMachineRemaining") : QStringLiteral("mutedLocationStatus"));
    kit::styleLabel(m_status, kit::TextStyle::caption2, kit::color(kit::SystemColor::orange));
    layout->addWidget(m_status);
    layout->addStretch(1);
    m_unmute =
        AlertActionsBar::button(QStringLiteral("Unmute"), QStringLiteral("bell"),
                                machine ? QStringLiteral("unmuteMachine") : QStringLiteral("unmuteLocation"), this);
    // The button calls the caller's callback directly; the row keeps no other unmute logic.
    connect(m_unmute, &QPushButton::clicked, this, std::move(onUnmute));
    layout->addWidget(m_unmute);
}

void MutedRowView::showMute(const QString &name, const QString &serial, const QString &status)
{
    showText(m_name, name);
    if (m_serial) {
        showText(m_serial, serial);
    }
    showText(m_status, status);
    // The button reads as "Unmute <name>" to assistive tools and follows the row's current name.
    const QString unmuteName = QStringLiteral("Unmute ") + name;
    if (m_unmute->accessibleName() != unmuteName) {
        m_unmute->setAccessibleName(unmuteName);
    }
}

} // namespace vigilex::alerts
