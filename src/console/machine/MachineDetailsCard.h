/*
 * Keeps the card's grid and the tiles last shown, so that show() can leave an unchanged list in
 * place instead of rebuilding it.
 */
#pragma once

#include "console/machine/MachineDetailTexts.h"

#include <QFrame>

#include <vector>

class QGridLayout;

namespace vigilex::machinepage {

// The "Machine Details" card: its tiles.
class MachineDetailsCard : public QFrame
{
    Q_OBJECT
public:
    explicit MachineDetailsCard(QWidget *parent = nullptr);
    void show(const std::vector<DetailTile> &tiles);

private:
    QGridLayout *m_grid;
    std::vector<DetailTile> m_shown;
};

} // namespace vigilex::machinepage
