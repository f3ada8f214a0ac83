#pragma once

#include "console/machine/CommandTile.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachinePayloadsModel.h"

#include <QFrame>
#include <QToolButton>

#include <functional>

class QLabel;
class QMenu;

namespace vigilex {

namespace kit {
class BusyIndicator;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// "Remote Commands": restart now, deploy or restore a payload, restart at a set time, and the page's feedback
// line. Bound to the page model; the questions and the sheet are the page's (callbacks).
class RemoteCommandsSection : public QFrame
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> confirmRestart;
        std::function<void()> scheduleRestart;
    };
    RemoteCommandsSection(MachineDetailModel &model, Callbacks callbacks, QWidget *parent = nullptr);

    QMenu *payloadMenu() const { return m_menu; }
    void refresh();

private:
    void rebuildMenu();

    MachineDetailModel &m_model;
    MachinePayloadsModel &m_payloads;
    Callbacks m_callbacks;
    QList<QToolButton *> m_tiles;
    QMenu *m_menu;
    kit::BusyIndicator *m_sending;
    kit::SymbolLabel *m_mark;
    QLabel *m_feedback;
};

} // namespace machinepage
} // namespace vigilex
