/*
 * Builds the "Machine Details" card: a headline above a three-column grid of tiles, each with a
 * symbol, a caption title and a bold value. The constructor sets up the grid once. show() removes
 * and rebuilds every tile from the list it is given. It skips the rebuild when the titles and
 * values match the last list shown and the grid already holds tiles.
 */
#include "console/machine/MachineDetailsCard.h"

#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/machine/SectionParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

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
    // Equal stretch on all three columns makes the tiles share the card's width evenly, whatever
    // their text lengths.
    for (int c = 0; c < 3; ++c) {
        m_grid->setColumnStretch(c, 1);
    }
    column->addLayout(m_grid);
}

void MachineDetailsCard::show(const std::vector<DetailTile> &tiles)
{
    // Only titles and values are compared, so a list that differs from the last one only in a
    // tile's symbol counts as the same and is not rebuilt.
    bool same = tiles.size() == m_shown.size();
    for (size_t i = 0; same && i < tiles.size(); ++i) {
        same = tiles[i].title == m_shown[i].title && tiles[i].value == m_shown[i].value;
    }
    // The count check means an equal list is still built when the grid holds no tiles. For
    // example, when both lists are empty, the code goes on, clears nothing and adds nothing.
    if (same && m_grid->count() > 0) {
        return;
    }
    m_shown = tiles;
    // takeAt(0) returns null once the grid is empty, so this removes every item. Deleting its
    // widget destroys the tile frame along with the labels inside it.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const DetailTile &tile : tiles) {
        auto *frame = new QFrame(this);
        // The tile title in the object name feeds the style sheet's #id selector, so the rounded
        // background applies to this frame alone and not to the QFrame-based widgets inside it.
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
        // Tiles fill the grid row by row, three to a row. For example, the fifth tile (index 4)
        // lands at row 1, column 1.
        m_grid->addWidget(frame, index / 3, index % 3);
        ++index;
    }
}

} // namespace vigilex::machinepage
