#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace vigilex::kit {

class SymbolLabel;

// The console's empty state: a symbol, a title and one sentence, centred. Children are named
// "emptyStateSymbol", "emptyStateTitle" and "emptyStateMessage".
class EmptyStateView : public QWidget
{
    Q_OBJECT
public:
    EmptyStateView(const QString &title, const QString &symbolName, const QString &message, QWidget *parent = nullptr);

    QString title() const;
    QString symbolName() const;
    QString message() const;

    void setContent(const QString &title, const QString &symbolName, const QString &message);
    // A button (or other control) centred under the message, kept with the text in the middle of the view.
    void addAction(QWidget *action);

private:
    SymbolLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_message;
};

} // namespace vigilex::kit
