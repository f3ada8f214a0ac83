#pragma once

#include <QPlainTextEdit>

namespace vigilex::machinepage {

// The note field: grows with its text from one to three lines.
class NoteField : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit NoteField(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int heightForLines() const;
};

} // namespace vigilex::machinepage
