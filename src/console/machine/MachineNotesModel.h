#pragma once

#include "console/base/RequestGeneration.h"
#include "fleet/FleetRecords.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vigilex {

class MachineDetailModel;

// The "Notes" section's state over the page model: the machine's notes, the text of the field that adds one
// and whether a save runs. It loads and saves through the page model's fleet client and reports the outcome
// of a save or a delete on the page's feedback line. The page model's first pass loads the notes; a stopped
// page drops the replies still on their way (dropStaleReplies).
class MachineNotesModel : public QObject
{
    Q_OBJECT
public:
    explicit MachineNotesModel(MachineDetailModel &page);

    const std::vector<MachineNote> &notes() const { return m_notes; }
    bool isSavingNote() const { return m_isSavingNote; }
    void setSavingNote(bool saving);
    const QString &newNoteText() const { return m_newNoteText; }
    void setNewNoteText(const QString &text);

    // Never throws; applies only the newest reply.
    QCoro::Task<> loadNotes();
    // Whether the note field may be sent: something besides white space, no save running, not locked.
    bool canSaveNote() const;
    // Adds newNoteText (trimmed) as a note by "Agent", reloads the notes, shows "Note saved" for its 6 seconds.
    QCoro::Task<> saveNote();
    // Deletes a note and reloads the notes.
    QCoro::Task<> removeNote(MachineNote note);

    // Replies still on their way are not applied.
    void dropStaleReplies() { m_requests.invalidate(); }

Q_SIGNALS:
    void changed();

private:
    template<typename T> void setField(T &field, T value);

    MachineDetailModel &m_page;
    std::vector<MachineNote> m_notes;
    QString m_newNoteText;
    bool m_isSavingNote = false;
    view::RequestGeneration m_requests;
};

} // namespace vigilex
