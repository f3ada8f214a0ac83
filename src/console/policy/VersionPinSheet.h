#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

namespace vigilex {

// The pin sheet of the policy editor ("Pin App Version"): one of the maker's apps not pinned yet, and the
// version to hold it at. `add` stores the pin and says whether the sheet may close.
class VersionPinSheet : public QDialog
{
    Q_OBJECT
public:
    VersionPinSheet(const QStringList &offered, std::function<bool(const QString &, const QString &)> add,
                    QWidget *parent);
};

} // namespace vigilex
