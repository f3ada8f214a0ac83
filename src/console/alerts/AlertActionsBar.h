#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace vigilex::alerts {

// The buttons under an alert list for its selected row: Acknowledge (or who handled it), Restart App (one
// or two), and the Mute menu of an offline machine.
class AlertActionsBar : public QWidget
{
    Q_OBJECT
public:
    explicit AlertActionsBar(const QString &prefix, QWidget *parent = nullptr);
    // A caption-sized push button with a symbol, as the actions under the lists use.
    static QPushButton *button(const QString &title, const QString &symbol, const QString &objectName, QWidget *parent);

    QPushButton *acknowledgeButton;
    QLabel *handledLabel;
    QPushButton *restartButton;
    QPushButton *secondRestartButton;
    QToolButton *muteButton;
};

} // namespace vigilex::alerts
