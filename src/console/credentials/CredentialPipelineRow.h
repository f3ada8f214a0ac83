#pragma once

#include "console/credentials/CredentialSetsTabModel.h"

#include <QWidget>

class QLabel;

namespace vigilex {

namespace kit {
class ColorDot;
class SymbolLabel;
} // namespace kit

// One pipeline of a set in the credential sets tab: radio mark (single mode), coloured dot and label.
// In single mode the whole row takes a tap, which selects the pipeline when it is configured.
// Children: "radioMark", "pipelineDot", "pipelineLabel".
class CredentialPipelineRow : public QWidget
{
    Q_OBJECT
public:
    explicit CredentialPipelineRow(const CredentialSetsTabModel::PipelineRow &row, QWidget *parent = nullptr);

    const CredentialSetsTabModel::PipelineRow &row() const { return m_row; }
    // The colours as drawn (row opacity included).
    QColor markColor() const;
    QColor labelColor() const;

Q_SIGNALS:
    // A tap on a row that selects on tap.
    void selectRequested(const QString &pipelineId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CredentialSetsTabModel::PipelineRow m_row;
    kit::SymbolLabel *m_radio = nullptr;
    kit::ColorDot *m_dot = nullptr;
    QLabel *m_label = nullptr;
    bool m_pressed = false;
};

} // namespace vigilex
