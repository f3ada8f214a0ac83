#pragma once

#include "console/dashboard/DashboardTexts.h"
#include "console/kit/CardFrame.h"

#include <QWidget>

class QVBoxLayout;

namespace vigilex {
namespace kit {
class CapsuleBadge;
} // namespace kit

namespace dashboard {

// A grid card: header (symbol, title, badge), a divider, then the body.
class CardView : public kit::CardFrame
{
    Q_OBJECT
public:
    CardView(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }
    // Empty: no badge.
    void setBadge(const QString &text);
    QString badge() const;

private:
    kit::CapsuleBadge *m_badge;
    QVBoxLayout *m_body;
};

} // namespace dashboard
} // namespace vigilex
