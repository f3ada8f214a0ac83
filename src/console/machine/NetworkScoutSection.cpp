/*
 * Fills the "Network Scout" card from the status model's latest telemetry snapshot. It shows a
 * value row list built by scoutcards::networkRows or, when that gives no rows, a red Wi-Fi-off
 * symbol with the no-network-data text. The constructor puts both widgets in the card body and
 * ties refresh to the status model's changed signal. It then calls refresh once, so the card
 * reflects the current status at once.
 */
#include "console/machine/NetworkScoutSection.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineStatusModel.h"
#include "console/machine/SectionParts.h"
#include "console/machine/ValueRowList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

NetworkScoutSection::NetworkScoutSection(const MachineDetailModel &model, QWidget *parent)
    : SectionSlot(QStringLiteral("section.networkScout"), QStringLiteral("Network Scout"), QStringLiteral("network"),
                  parent),
      m_model(model)
{
    m_rows = new ValueRowList(QStringLiteral("networkScoutRows"), this);
    body()->addWidget(m_rows);
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("networkScoutEmpty"));
    auto *empty = new QHBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(6);
    empty->addWidget(new kit::SymbolLabel(QStringLiteral("wifi.slash"), kit::color(kit::SystemColor::red),
                                          kit::designPointSize(kit::TextStyle::callout), m_empty));
    auto *text = sectionLabel(QStringLiteral("networkScoutEmptyText"), m_empty);
    kit::styleLabel(text, kit::TextStyle::callout, kit::Foreground::secondary);
    setLabelText(text, scoutcards::noNetworkDataText());
    empty->addWidget(text);
    empty->addStretch(1);
    body()->addWidget(m_empty);

    connect(&model.status(), &MachineStatusModel::changed, this, &NetworkScoutSection::refresh);
    refresh();
}

void NetworkScoutSection::refresh()
{
    const std::optional<DeviceTelemetrySnapshot> &snapshot = m_model.status().telemetry();
    // Without a snapshot nothing is touched, so whatever rows or empty line the previous snapshot
    // left stay shown as they were.
    if (!snapshot) {
        return;
    }
    const std::vector<scoutcards::ValueRow> rows = scoutcards::networkRows(*snapshot);
    m_rows->setRows(rows);
    // After any snapshot exactly one of the two widgets is visible: the list when there is at
    // least one row, the empty line when there are none.
    m_rows->setVisible(!rows.empty());
    m_empty->setVisible(rows.empty());
}

} // namespace vigilex::machinepage
