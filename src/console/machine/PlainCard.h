#pragma once

#include <QFrame>

namespace vigilex::machinepage {

// A grey rounded panel (notes and log entries).
class PlainCard : public QFrame
{
    Q_OBJECT
public:
    explicit PlainCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vigilex::machinepage
