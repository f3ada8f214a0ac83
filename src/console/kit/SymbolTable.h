#pragma once

// The one table of system symbol names: each name with the freedesktop theme icons that show it and our own
// drawing of it (see SymbolGeometry.h), at a stroke width.

#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vigilex::kit::symbols {

using Draw = std::function<QPainterPath(qreal w)>;

struct SymbolEntry
{
    QString name;
    QStringList themeNames;
    Draw draw;
};

// Every entry, in table order.
const std::vector<SymbolEntry> &symbolTable();
// The entry of `name`; null when the table does not know it.
const SymbolEntry *findSymbol(const QString &name);

} // namespace vigilex::kit::symbols
