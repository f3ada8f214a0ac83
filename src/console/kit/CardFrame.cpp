#include "console/kit/CardFrame.h"

#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vigilex::kit {

CardFrame::CardFrame(const QString &title, QWidget *parent) : QFrame(parent)
{
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    styleLabel(m_title, TextStyle::headline, Foreground::primary);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    outer->setSpacing(8);
    outer->addWidget(m_title);
    m_content = new QVBoxLayout();
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(6);
    outer->addLayout(m_content);

    setTitle(title);
}

void CardFrame::addWidget(QWidget *widget)
{
    m_content->addWidget(widget);
}

QString CardFrame::title() const
{
    return m_title->text();
}

void CardFrame::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void CardFrame::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void CardFrame::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Base);
    const QColor window = palette().color(QPalette::Window);
    // Halfway between the window and the base colour: visible on both light and dark palettes.
    const QColor fill =
        QColor::fromRgbF((base.redF() * 2 + window.redF()) / 3, (base.greenF() * 2 + window.greenF()) / 3,
                         (base.blueF() * 2 + window.blueF()) / 3);
    // A label or gauge that changes inside the card repaints only its own patch of it. Away from the border
    // and the rounded corners that patch is plain fill, so it is filled as it is instead of drawing the
    // whole antialiased outline again.
    const int corner = static_cast<int>(std::ceil(m_radius)) + 1;
    const QRegion plain =
        QRegion(rect().adjusted(corner, 1, -corner, -1)) | QRegion(rect().adjusted(1, corner, -1, -corner));
    if (event->region().subtracted(plain).isEmpty()) {
        for (const QRect &patch : event->region()) {
            painter.fillRect(patch, fill);
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(withOpacity(palette().color(QPalette::WindowText), 0.12), 1));
    painter.drawPath(path);
}

} // namespace vigilex::kit
