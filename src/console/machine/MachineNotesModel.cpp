/*
 * Holds the machine's notes, the text of the add-note field and a saving flag, all working through
 * the page model's fleet client. Every state change goes through setField, which emits changed()
 * only when a value actually differs. loadNotes applies only the reply for the current request
 * token. saveNote and removeNote log failures even after the model is gone. When the model
 * survives, they reload the notes on success and report the outcome through the page's command
 * feedback.
 */
#include "console/machine/MachineNotesModel.h"

#include "agent/LogCategories.h"
#include "console/machine/MachineCommandsModel.h"
#include "console/machine/MachineDetailModel.h"
#include "console/machine/MachineSectionTexts.h"
#include "core/AppLog.h"
#include "core/DescribedError.h"
#include "fleet/FleetAPIClient.h"

#include <QPointer>

#include <exception>

namespace vigilex {

MachineNotesModel::MachineNotesModel(MachineDetailModel &page) : QObject(&page), m_page(page) {}

// Because of the equality check, setting the same flag, text or list again emits no signal.
template<typename T> void MachineNotesModel::setField(T &field, T value)
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT changed();
}

void MachineNotesModel::setSavingNote(bool saving)
{
    setField(m_isSavingNote, saving);
}

void MachineNotesModel::setNewNoteText(const QString &text)
{
    setField(m_newNoteText, text);
}

QCoro::Task<> MachineNotesModel::loadNotes()
{
    QPointer<MachineNotesModel> self(this);
    const QString serial = m_page.serial();
    // Each load takes a new token, so a reply that arrives after a later load or after
    // dropStaleReplies is discarded.
    const quint64 mine = m_requests.next();
    std::vector<MachineNote> notes;
    try {
        notes = co_await m_page.fleet().fetchNotes(serial);
    } catch (const std::exception &e) {
        // Only a failure of the current request is logged.
        if (self && m_requests.isCurrent(mine)) {
            logError(QStringLiteral("Failed to load notes for %1: %2").arg(serial, errorText(e)), logcat::general);
        }
    }
    if (!self || !m_requests.isCurrent(mine)) {
        co_return;
    }
    // On failure, notes is empty, so a current failed load clears the list.
    setField(m_notes, std::move(notes));
}

bool MachineNotesModel::canSaveNote() const
{
    // This uses the same three conditions that saveNote checks before sending.
    return !m_isSavingNote && !m_page.isLocked() && machinepage::noteToSave(m_newNoteText).has_value();
}

QCoro::Task<> MachineNotesModel::saveNote()
{
    // Surrounding white space is removed and white space alone gives nullopt; for example, "  hi
    // \n" is sent as "hi" and "   " is not sent.
    const std::optional<QString> text = machinepage::noteToSave(m_newNoteText);
    // A save that is already running blocks a second one, which prevents double submission.
    if (!text || m_isSavingNote || m_page.isLocked()) {
        co_return;
    }
    QPointer<MachineNotesModel> self(this);
    const QString serial = m_page.serial();
    // The flag is raised before the first await, so canSaveNote() is false for the whole save.
    setSavingNote(true);
    QString error;
    bool saved = false;
    try {
        // Every note is added with "Agent" as its author.
        co_await m_page.fleet().addNote(serial, QStringLiteral("Agent"), *text);
        saved = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!saved) {
        // Logged whether or not the page is still there to show it.
        logError(QStringLiteral("Failed to save note for %1: %2").arg(serial, error), logcat::general);
    }
    if (!self) {
        co_return;
    }
    if (saved) {
        // The field is cleared only on success; after a failure the typed text stays so it can be
        // sent again.
        setNewNoteText(QString());
        // The list is reloaded before "Note saved" appears, so the new note is already shown when
        // the message does.
        co_await loadNotes();
        if (!self) {
            co_return;
        }
        co_await m_page.commands().showCommandFeedback(QStringLiteral("Note saved"));
    } else {
        co_await m_page.commands().showCommandFeedback(QStringLiteral("Error: Note save failed: ") + error,
                                                       MachineCommandsModel::FeedbackKind::failure);
    }
    // The feedback await can outlast the model, so the flag is touched only if the model still
    // exists.
    if (!self) {
        co_return;
    }
    // The flag is lowered after either outcome, but only once the feedback has been shown.
    setSavingNote(false);
}

QCoro::Task<> MachineNotesModel::removeNote(MachineNote note)
{
    // Deleting is refused while the page is locked; unlike saving, it has no running flag and does
    // not block saves.
    if (m_page.isLocked()) {
        co_return;
    }
    QPointer<MachineNotesModel> self(this);
    const QString serial = m_page.serial();
    QString error;
    bool deleted = false;
    try {
        // The note is taken by value, so its id is still available for the log line after the
        // await.
        co_await m_page.fleet().deleteNote(note.id);
        deleted = true;
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    if (!deleted) {
        // Logged whether or not the page is still there to show it.
        logError(QStringLiteral("Failed to delete note %1 for %2: %3").arg(note.id).arg(serial, error),
                 logcat::general);
    }
    if (!self) {
        co_return;
    }
    // After a successful delete, the notes are reloaded before "Note deleted" is shown.
    if (deleted) {
        co_await loadNotes();
        if (!self) {
            co_return;
        }
        co_await m_page.commands().showCommandFeedback(QStringLiteral("Note deleted"));
    } else {
        co_await m_page.commands().showCommandFeedback(QStringLiteral("Error: Delete note failed: ") + error,
                                                       MachineCommandsModel::FeedbackKind::failure);
    }
}

} // namespace vigilex
