/*
 * Shows an app's command feedback under a card as one row holding a status symbol, a busy
 * indicator and a caption text capped to a given number of lines. The constructor builds the three
 * widgets once. show() is called on each refresh of the owning card and sets the text, its colour
 * and which of the symbol and busy indicator are visible. text() reads back only what the row is
 * currently showing. Whether symbols ever appear is fixed by the marks flag given at construction.
 */
#include "console/machine/AppFeedbackRow.h"
#include "console/machine/SectionParts.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vigilex::machinepage {

// With marks false, the symbol stays hidden whatever the text says; InstalledAppCard builds its
// row this way and keeps only the text colour and busy indicator.
AppFeedbackRow::AppFeedbackRow(int maximumLines, bool marks, QWidget *parent) : QWidget(parent), m_marks(marks)
{
    setObjectName(QStringLiteral("appFeedbackRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_mark = new kit::SymbolLabel(QString(), QColor(), 10, this);
    row->addWidget(m_mark, 0, Qt::AlignTop);
    m_progress = new kit::BusyIndicator(10, this);
    m_progress->setObjectName(QStringLiteral("appCommandProgress"));
    m_progress->setAccessibleName(QStringLiteral("Command in progress"));
    row->addWidget(m_progress, 0, Qt::AlignTop);
    m_text = sectionLabel(QStringLiteral("appFeedback"), this);
    m_text->setFont(kit::textFont(kit::TextStyle::caption2));
    limitLabelLines(m_text, maximumLines);
    row->addWidget(m_text, 1);
}

void AppFeedbackRow::show(const std::optional<QString> &text, bool inFlight)
{
    // Returning early leaves the old text in the label while the row is hidden; text() guards
    // against reading it back.
    setShown(this, text.has_value());
    if (!text) {
        return;
    }
    setLabelText(m_text, *text);
    const bool error = isErrorFeedback(*text);
    kit::setForegroundColor(m_text, error ? kit::color(kit::SystemColor::red) : kit::color(kit::Foreground::secondary));
    const FeedbackMark mark = feedbackMark(*text);
    // A progress entry never gets a symbol. The busy indicator follows inFlight alone, so a
    // progress text with no command in flight shows neither.
    const bool symbol = m_marks && mark != FeedbackMark::progress;
    if (symbol) {
        const bool done = mark == FeedbackMark::done;
        m_mark->setSymbolAndColor(done ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.circle"),
                                  kit::color(done ? kit::SystemColor::green : kit::SystemColor::red));
    }
    setShown(m_mark, symbol);
    setShown(m_progress, inFlight);
}

QString AppFeedbackRow::text() const
{
    // Checked against the parent, so a hidden row reports an empty string instead of the stale
    // label text left by an earlier entry.
    return isVisibleTo(parentWidget()) ? m_text->text() : QString();
}

} // namespace vigilex::machinepage
