#pragma once

#include "console/settings/FleetPairingModel.h"

#include <QWidget>

#include <functional>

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
// "unpairButton", and the last pairing message ("pairingOutcomeLabel"). Binds a FleetPairingModel (which
// must outlive it); the portal link calls `openAdminPortal`.
class FleetPairingSection : public QWidget
{
    Q_OBJECT
public:
    FleetPairingSection(FleetPairingModel &model, std::function<void()> openAdminPortal, QWidget *parent = nullptr);

    FleetPairingModel &model() { return m_model; }
    void refreshPairingStatus() { m_model.refreshPairingStatus(); }

private:
    void render();

    FleetPairingModel &m_model;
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
