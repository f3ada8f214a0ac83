/*
 * Builds a tinted card for one locally installed app and refills it on demand. The constructor
 * lays out the widgets once: the shared app-card layout supplies the column, dot and name, and the
 * bundle id, version and build row, last-opened row and size are appended below them in display
 * order. show() writes an InstalledApp into those widgets against a current time passed in by the
 * caller, so one card can be reused for another app. Optional fields hide their whole row when the
 * app has no value for them.
 */
#include "console/machine/LocalAppCard.h"

#include "console/kit/ColorDot.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Formatters.h"
#include "console/kit/Palette.h"
#include "console/kit/TextStyles.h"
#include "console/machine/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vigilex::machinepage {

LocalAppCard::LocalAppCard(QWidget *parent) : TintedCard(parent)
{
    setObjectName(QStringLiteral("localAppCard"));
    // The shared layout owns the column, dot and name label; everything added below goes into the
    // same column, after them.
    const AppCardLayout card = layOutAsAppCard(8);
    QVBoxLayout *column = card.column;
    m_dot = card.dot;
    m_name = card.name;
    m_bundleId = new kit::ElidedLabel(QString(), Qt::ElideRight, this);
    m_bundleId->setObjectName(QStringLiteral("appBundleId"));
    kit::styleLabel(m_bundleId, kit::TextStyle::caption2, kit::Foreground::tertiary);
    column->addWidget(m_bundleId);
    auto *versions = new QHBoxLayout();
    versions->setSpacing(4);
    m_version = sectionLabel(QStringLiteral("appVersion"), this);
    m_version->setFont(kit::monospacedFont(kit::TextStyle::caption));
    kit::setForegroundColor(m_version, kit::color(kit::Foreground::secondary));
    versions->addWidget(m_version);
    m_build = sectionLabel(QStringLiteral("appBuild"), this);
    kit::styleLabel(m_build, kit::TextStyle::caption2, kit::Foreground::tertiary);
    versions->addWidget(m_build);
    versions->addStretch(1);
    column->addLayout(versions);
    m_lastOpened = symbolCaptionRow(QStringLiteral("clock"), QStringLiteral("appLastOpened"), this);
    // symbolCaptionRow returns only the caption label, so its parent is kept to hide the clock
    // symbol and text together.
    m_lastOpenedRow = m_lastOpened->parentWidget();
    column->addWidget(m_lastOpenedRow);
    m_size = sectionLabel(QStringLiteral("appSize"), this);
    kit::styleLabel(m_size, kit::TextStyle::caption, kit::Foreground::tertiary);
    column->addWidget(m_size);
    column->addStretch(1);
}

void LocalAppCard::show(const InstalledApp &app, const QDateTime &now)
{
    setAccessibleName(app.name);
    m_name->setFullText(app.name);
    const QColor green = tintColor(Tint::green);
    const QColor gray = tintColor(Tint::gray);
    // Running apps get a green tint and a green dot; stopped ones a gray tint and the gray dot at
    // 30% opacity.
    setTint(app.isRunning ? green : gray);
    m_dot->setColor(app.isRunning ? green : kit::withOpacity(gray, 0.3));
    m_dot->setAccessibleName(app.isRunning ? QStringLiteral("Running") : QStringLiteral("Not Running"));
    m_bundleId->setFullText(app.bundleId);
    setLabelText(m_version, localVersionText(app));
    const std::optional<QString> build = localBuildText(app);
    // The build label is hidden when localBuildText yields nothing, and its text is only written
    // when it is shown, so a hidden label keeps its previous text.
    setShown(m_build, build.has_value());
    if (build) {
        setLabelText(m_build, *build);
    }
    setShown(m_lastOpenedRow, app.lastOpened.has_value());
    if (app.lastOpened) {
        // Elapsed time is measured from the caller's now, so every card filled in one refresh uses
        // the same moment.
        setLabelText(m_lastOpened, kit::elapsedTimeText(*app.lastOpened, now));
    }
    setShown(m_size, app.fileSize.has_value());
    if (app.fileSize) {
        setLabelText(m_size, kit::fileSizeText(*app.fileSize));
    }
}

} // namespace vigilex::machinepage
