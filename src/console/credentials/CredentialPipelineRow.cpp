/*
 * Draws one pipeline row from a PipelineRow value copied at construction, and turns a click in
 * single mode into selectRequested. Mark and label colours both come from the stored row, with the
 * row's opacity applied last. The press and release handlers share m_pressed, so a signal needs
 * both a press and a release inside the row.
 */
#include "console/credentials/CredentialPipelineRow.h"

#include "console/kit/ColorDot.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace vigilex {

CredentialPipelineRow::CredentialPipelineRow(const CredentialSetsTabModel::PipelineRow &row, QWidget *parent)
    : QWidget(parent), m_row(row)
{
    setObjectName(QStringLiteral("pipelineRow_") + row.pipelineId);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    // Spacing is 8 between the radio and the other items, and 6 when there is no radio.
    layout->setSpacing(row.showsRadio ? 8 : 6);
    if (row.showsRadio) {
        m_radio = new kit::SymbolLabel(row.radioSymbol, markColor(), 14, this);
        m_radio->setObjectName(QStringLiteral("radioMark"));
        layout->addWidget(m_radio, 0, Qt::AlignVCenter);
    }
    m_dot = new kit::ColorDot(markColor(), 8, this);
    m_dot->setObjectName(QStringLiteral("pipelineDot"));
    layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_label = new QLabel(row.text, this);
    m_label->setObjectName(QStringLiteral("pipelineLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(kit::systemFont(11));
    kit::setForegroundColor(m_label, labelColor());
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    setAccessibleName(row.text);
    if (row.selectsOnTap) {
        setCursor(Qt::PointingHandCursor);
    }
}

QColor CredentialPipelineRow::markColor() const
{
    // An untinted row starts its mark from gray at opacity 0.3 instead of the row's colour.
    // withOpacity is then applied again with the row's opacity.
    const QColor base =
        m_row.tinted ? kit::color(m_row.color) : kit::withOpacity(kit::color(kit::SystemColor::gray), 0.3);
    return kit::withOpacity(base, m_row.opacity);
}

QColor CredentialPipelineRow::labelColor() const
{
    return kit::withOpacity(kit::color(m_row.labelStyle), m_row.opacity);
}

void CredentialPipelineRow::mousePressEvent(QMouseEvent *event)
{
    // Only rows with a radio mark take presses. On other rows the press goes on to the base
    // handler.
    if (m_row.showsRadio && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CredentialPipelineRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // The release has to land inside the row, so dragging out before letting go cancels the tap. A
    // radio row that does not select on tap still takes the click but emits nothing.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        if (m_row.selectsOnTap) {
            Q_EMIT selectRequested(m_row.pipelineId);
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vigilex
