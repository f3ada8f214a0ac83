#pragma once

#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineNotesModel.h"
#include "console/machine/NoteField.h"

#include <QFrame>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vigilex {

namespace kit {
class BusyIndicator;
} // namespace kit

namespace machinepage {

// "Notes": the machine's notes, the field that adds one and the delete buttons. Bound to the notes model
// (and to the page model for the lock).
class NotesSection : public QFrame
{
    Q_OBJECT
public:
    explicit NotesSection(MachineDetailModel &model, QWidget *parent = nullptr);

    NoteField *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    // Shows the notes model's state; the cards are made again when the notes or the lock changed.
    void refresh(bool lockChanged);

private:
    void rebuildCards();

    MachineDetailModel &m_model;
    MachineNotesModel &m_notes;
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
