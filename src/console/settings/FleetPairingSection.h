#pragma once

#include "console/base/ViewEnvironment.h"
#include "console/settings/FleetPairingModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vigilex {

namespace kit {
class BusyIndicator;
class SymbolLabel;
} // namespace kit

// The "Fleet Pairing" section's content: headline and explanation of the pairing status, then the secret
// entry ("fleetSecretField", "pairButton", "pairingBusyIndicator", "adminPortalLink"), "checkAgainButton" or
// "unpairButton", and the last pairing message ("pairingOutcomeLabel"). Binds a FleetPairingModel.
class FleetPairingSection : public QWidget
{
    Q_OBJECT
public:
    explicit FleetPairingSection(const ViewEnvironment &environment, QWidget *parent = nullptr);

    FleetPairingModel &model() { return m_model; }
    void refreshPairingStatus() { m_model.refreshPairingStatus(); }

private:
    void render();
    void confirmUnpair();

    const ViewEnvironment &m_environment;
    FleetPairingModel m_model;
    QWidget *m_headline = nullptr;
    kit::SymbolLabel *m_headlineSymbol = nullptr;
    QLabel *m_headlineText = nullptr;
    QLabel *m_explanation = nullptr;
    QWidget *m_entry = nullptr;
    QLineEdit *m_secretField = nullptr;
    QPushButton *m_pair = nullptr;
    kit::BusyIndicator *m_busy = nullptr;
    QPushButton *m_checkAgain = nullptr;
    QPushButton *m_unpair = nullptr;
    QLabel *m_outcome = nullptr;
};

} // namespace vigilex
