/*
 * Declares the card for one locally installed app: the constructor builds the widgets once and
 * show() refills them from an app and a given current time, hiding the optional rows.
 */
#pragma once

#include "agent/apps/InstalledApp.h"
#include "console/machine/TintedCard.h"

#include <QDateTime>

class QLabel;

namespace vigilex {

namespace kit {
class ColorDot;
class ElidedLabel;
} // namespace kit

namespace machinepage {

// One card of "Installed QUAV Apps".
class LocalAppCard : public TintedCard
{
    Q_OBJECT
public:
    explicit LocalAppCard(QWidget *parent = nullptr);
    void show(const InstalledApp &app, const QDateTime &now);

private:
    kit::ColorDot *m_dot;
    kit::ElidedLabel *m_name;
    kit::ElidedLabel *m_bundleId;
    QLabel *m_version;
    QLabel *m_build;
    // The row holding the clock symbol and m_lastOpened, hidden as one.
    QWidget *m_lastOpenedRow;
    QLabel *m_lastOpened;
    QLabel *m_size;
};

} // namespace machinepage
} // namespace vigilex
