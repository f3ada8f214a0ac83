/*
 * Defines the note field, whose height follows its text from one to three lines, and the Notes
 * section around it. The section mirrors the notes model. Typing writes the text into the model
 * and the send button asks the model to save. Each model or lock change calls refresh, which
 * copies the model's state back into the field, the buttons, the count and the empty label. Note
 * cards are rebuilt from scratch only when the note list differs from the one last drawn, or the
 * lock changed.
 */
#include "console/machine/NotesSection.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex::machinepage {

NoteField::NoteField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("noteField"));
    setAccessibleName(QStringLiteral("Add a note\u2026"));
    setPlaceholderText(QStringLiteral("Add a note\u2026"));
    // Tab moves focus to the next widget instead of inserting a tab character into the note.
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical policy is fixed, so the height comes only from setFixedHeight and never from
    // the layout stretching the field.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is recomputed on every edit. It is applied, and the geometry updated, only when
    // the line count actually moved it.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const int wanted = heightForLines();
        if (wanted != height()) {
            setFixedHeight(wanted);
            updateGeometry();
        }
    });
    setFixedHeight(heightForLines());
}

int NoteField::heightForLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block counts as its wrapped line count. It counts as one line when it has no layout or
        // no laid-out lines yet, so an empty document still counts as one line.
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    }
    lines = std::clamp(lines, 1, 3);
    const int margins =
        contentsMargins().top() + contentsMargins().bottom() + static_cast<int>(document()->documentMargin() * 2);
    // Example: line spacing 16, four wrapped lines clamped to 3, contents margins 0 and 0, and
    // document margin 4 give 16*3 + 0 + 8 + 2 = 58 pixels.
    return fontMetrics().lineSpacing() * lines + margins + 2;
}

QSize NoteField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightForLines()};
}

QSize NoteField::minimumSizeHint() const
{
    // The minimum width is a fixed 60. The minimum height matches the current line count, so the
    // layout cannot squash the field below its text.
    return {60, heightForLines()};
}

NotesSection::NotesSection(MachineDetailModel &model, QWidget *parent)
    : QFrame(parent), m_model(model), m_notes(model.notesModel())
{
    setObjectName(QStringLiteral("section.notes"));
    setAccessibleName(QStringLiteral("Notes"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *header = sectionHeader(QStringLiteral("Notes"), QStringLiteral("note.text"), this);
    header->addStretch(1);
    m_count = sectionLabel(QStringLiteral("notesCount"), this);
    kit::styleLabel(m_count, kit::TextStyle::caption, kit::Foreground::secondary);
    header->addWidget(m_count);
    column->addLayout(header);

    auto *input = new QHBoxLayout();
    input->setSpacing(8);
    m_field = new NoteField(this);
    input->addWidget(m_field, 1, Qt::AlignVCenter);
    m_send = kit::plainSymbolButton(QString(), QStringLiteral("paperplane.fill"), kit::color(kit::SystemColor::blue),
                                    QStringLiteral("sendNoteButton"), this);
    m_send->setAccessibleName(QStringLiteral("Send Note"));
    m_send->setToolTip(QStringLiteral("Send Note"));
    input->addWidget(m_send, 0, Qt::AlignVCenter);
    m_saving = new kit::BusyIndicator(14, this);
    m_saving->setObjectName(QStringLiteral("savingNote"));
    m_saving->setAccessibleName(QStringLiteral("Saving note"));
    input->addWidget(m_saving, 0, Qt::AlignVCenter);
    column->addLayout(input);

    m_cards = new QVBoxLayout();
    m_cards->setSpacing(8);
    column->addLayout(m_cards);
    m_empty = sectionLabel(QStringLiteral("notesEmpty"), this);
    setLabelText(m_empty, notesEmptyText());
    kit::styleLabel(m_empty, kit::TextStyle::caption, kit::Foreground::secondary);
    m_empty->setContentsMargins(0, 4, 0, 4);
    column->addWidget(m_empty);

    // refresh rewrites the field only when the model's text differs, so an edit that comes back
    // unchanged leaves the cursor where it is.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { m_notes.setNewNoteText(m_field->toPlainText()); });
    connect(m_send, &QToolButton::clicked, this, [this] {
        // canSaveNote is checked again at click time instead of relying on the button's enabled
        // state.
        if (m_notes.canSaveNote()) {
            m_notes.saveNote();
        }
    });
    // A notes change keeps the cards unless the list differs. A lock change forces a rebuild so
    // every delete button picks up the new lock state.
    connect(&m_notes, &MachineNotesModel::changed, this, [this] { refresh(false); });
    connect(&m_model, &MachineDetailModel::lockChanged, this, [this] { refresh(true); });
    refresh(true);
}

void NotesSection::refresh(bool lockChanged)
{
    if (m_field->toPlainText() != m_notes.newNoteText()) {
        // Blocking the field's signals keeps this write from emitting textChanged, which would
        // send the same text back to the model.
        const QSignalBlocker blocker(m_field);
        m_field->setPlainText(m_notes.newNoteText());
    }
    const bool locked = m_model.isLocked();
    m_field->setReadOnly(locked);
    m_field->setEnabled(!locked);
    // The send button and the busy indicator swap places while a save is in progress.
    m_send->setVisible(!m_notes.isSavingNote());
    m_saving->setVisible(m_notes.isSavingNote());
    m_send->setEnabled(m_notes.canSaveNote());
    setLabelText(m_count, QString::number(m_notes.notes().size()));
    m_empty->setVisible(m_notes.notes().empty());
    // m_shownOnce makes the first refresh build even when the list is empty and so equals the
    // default m_shown.
    if (!m_shownOnce || m_shown != m_notes.notes() || lockChanged) {
        rebuildCards();
    }
}

void NotesSection::rebuildCards()
{
    // takeAt(0) returns null once the layout is empty, which ends the loop. Each card widget and
    // its layout item are deleted.
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shown = m_notes.notes();
    m_shownOnce = true;
    const bool locked = m_model.isLocked();
    // The QPointer makes a delete click do nothing if the notes model has been destroyed, instead
    // of calling into it.
    QPointer<MachineNotesModel> notes(&m_notes);
    for (const MachineNote &note : m_shown) {
        auto *card = new PlainCard(this);
        card->setObjectName(QStringLiteral("noteCard"));
        card->setAccessibleName(note.note);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(4);
        auto *row = new QHBoxLayout();
        auto *author = sectionLabel(QStringLiteral("noteAuthor"), card);
        setLabelText(author, note.author);
        author->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
        row->addWidget(author);
        row->addStretch(1);
        auto *date = sectionLabel(QStringLiteral("noteDate"), card);
        setLabelText(date, note.createdAt);
        kit::styleLabel(date, kit::TextStyle::caption2, kit::Foreground::tertiary);
        row->addWidget(date);
        auto *remove =
            kit::plainSymbolButton(QString(), QStringLiteral("trash"), kit::color(kit::Foreground::secondary),
                                   QStringLiteral("deleteNoteButton"), card);
        remove->setAccessibleName(QStringLiteral("Delete Note"));
        remove->setToolTip(QStringLiteral("Delete Note"));
        remove->setEnabled(!locked);
        // The note is captured by value, so the button removes the note as it was when this card
        // was built.
        connect(remove, &QToolButton::clicked, this, [notes, note] {
            // At once, without a question.
            if (notes) {
                notes->removeNote(note);
            }
        });
        row->addWidget(remove);
        column->addLayout(row);
        auto *text = sectionLabel(QStringLiteral("noteText"), card);
        setLabelText(text, note.note);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(kit::textFont(kit::TextStyle::callout));
        column->addWidget(text);
        m_cards->addWidget(card);
    }
}

} // namespace vigilex::machinepage
