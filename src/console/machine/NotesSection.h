#pragma once

#include "console/machine/MachineDetailModel.h"

#include <QFrame>
#include <QPlainTextEdit>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
} // namespace kit

namespace machinepage {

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

// "Notes": the machine's notes, the field that adds one and the delete buttons. Bound to the page model.
class NotesSection : public QFrame
{
    Q_OBJECT
public:
    explicit NotesSection(MachineDetailModel &model, QWidget *parent = nullptr);

    NoteField *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    void refresh(MachineDetailModel::Parts parts);

private:
    void rebuildCards();

    MachineDetailModel &m_model;
    QLabel *m_count;
    NoteField *m_field;
    QToolButton *m_send;
    kit::BusyIndicator *m_saving;
    QVBoxLayout *m_cards;
    QLabel *m_empty;
    std::vector<MachineNote> m_shown;
    bool m_shownOnce = false;
};

} // namespace machinepage
} // namespace vigilex
