#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QWidget;

namespace vigilex {

class KnownAppCatalogue;

namespace kit {
class BusyIndicator;
class CapsuleBadge;
class ColorDot;
class ElidedLabel;
class SymbolLabel;
} // namespace kit

namespace machinepage {

// The feedback row of a card: a mark (or the progress indicator) and the text.
class AppFeedbackRow : public QWidget
{
    Q_OBJECT
public:
    AppFeedbackRow(int maximumLines, bool marks, QWidget *parent = nullptr);
    // Shows an app's entry; hidden without one.
    void show(const std::optional<QString> &text, bool inFlight);
    QString text() const;

private:
    bool m_marks;
    kit::SymbolLabel *m_mark;
    kit::BusyIndicator *m_progress;
    QLabel *m_text;
};

} // namespace machinepage
} // namespace vigilex
