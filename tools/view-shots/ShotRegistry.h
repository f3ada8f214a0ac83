#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <map>

class QWidget;

namespace vigilex::shots {

// One picture the tool can take: a view made with fixture data, at a size (empty: its size hint).
struct Shot
{
    QString description;
    std::function<QWidget *()> make;
    QSize size;
};

// Every shot by name. Each console area adds its own in its own file (see Areas.h), so a new view is one
// line in its area's registration, not in main().
class ShotRegistry
{
public:
    // Adds a shot; a name taken twice is a programming error and aborts the tool.
    void add(const QString &name, Shot shot);
    const std::map<QString, Shot> &all() const { return m_shots; }
    const Shot *find(const QString &name) const;

private:
    std::map<QString, Shot> m_shots;
};

} // namespace vigilex::shots
