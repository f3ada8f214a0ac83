/*
 * Builds one row of the clean-up rule list once, then refreshes it in place through showRule(). A
 * policy row gets the fleet symbol and a FLEET badge and has no switch or edit button; those
 * pointers stay null and showRule() checks them. Every action lambda reads m_rule at the moment of
 * the click, so the page receives the rule last shown and not the one present at construction.
 * showRule() also decides which parts are visible and what is enabled for the given status and
 * lock.
 */
#include "console/cleanup/RuleRowView.h"

#include "console/cleanup/CleanupTexts.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/RowParts.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

RuleRowView::RuleRowView(bool isPolicy, RuleRowActions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    if (isPolicy) {
        auto *symbol = new kit::SymbolLabel(QStringLiteral("building.2.crop.circle"),
                                            kit::color(kit::Foreground::secondary), 15, this);
        symbol->setObjectName(QStringLiteral("policyMark"));
        symbol->setToolTip(QStringLiteral("Managed by the fleet policy assigned to this computer"));
        symbol->setAccessibleName(QStringLiteral("Managed by fleet policy"));
        line->addWidget(symbol);
    } else {
        m_enabled = new QCheckBox(this);
        m_enabled->setObjectName(QStringLiteral("enableSwitch"));
        // Reads m_rule.id only when toggled, since the row has no rule until showRule() runs.
        connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_actions.setEnabled(m_rule.id, on); });
        line->addWidget(m_enabled);
    }

    auto *text = new QVBoxLayout();
    text->setSpacing(3);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    m_name = kit::plainLabel(QStringLiteral("ruleName"), this);
    m_name->setFont(kit::textFont(kit::TextStyle::callout, QFont::Medium));
    nameRow->addWidget(m_name);
    if (isPolicy) {
        nameRow->addWidget(kit::rowBadge(QStringLiteral("FLEET"), kit::color(kit::SystemColor::purple), this));
    }
    // Made for every row. showRule() shows it only when the rule is a dry run.
    m_previewBadge = kit::rowBadge(QStringLiteral("PREVIEW ONLY"), kit::color(kit::SystemColor::blue), this);
    nameRow->addWidget(m_previewBadge);
    nameRow->addStretch(1);
    text->addLayout(nameRow);
    // Middle elision keeps both the start and the last folder name of a long path readable.
    m_path = new kit::ElidedLabel(QString(), Qt::ElideMiddle, this);
    m_path->setObjectName(QStringLiteral("rulePath"));
    kit::styleLabel(m_path, kit::TextStyle::caption, kit::Foreground::secondary);
    text->addWidget(m_path);
    m_summary = kit::plainLabel(QStringLiteral("ruleSummary"), this);
    kit::styleLabel(m_summary, kit::TextStyle::caption, kit::Foreground::secondary);
    text->addWidget(m_summary);
    // Has its own widget so showRule() can hide the whole status line at once when there is no
    // status.
    m_statusRow = new QWidget(this);
    auto *statusRow = new QHBoxLayout(m_statusRow);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(4);
    // Starts with no symbol and no colour until a status supplies them.
    m_statusSymbol = new kit::SymbolLabel(QString(), QColor(), 10, m_statusRow);
    statusRow->addWidget(m_statusSymbol);
    m_statusText = kit::plainLabel(QStringLiteral("ruleStatus"), m_statusRow);
    statusRow->addWidget(m_statusText);
    m_statusTime = kit::plainLabel(QStringLiteral("ruleStatusTime"), m_statusRow);
    kit::styleLabel(m_statusTime, kit::TextStyle::caption, kit::Foreground::tertiary);
    statusRow->addWidget(m_statusTime);
    statusRow->addStretch(1);
    text->addWidget(m_statusRow);
    // Stretch factor 1 gives the text column the spare width and pushes the buttons to the right
    // edge.
    line->addLayout(text, 1);

    m_open = kit::iconButton(QStringLiteral("folder"), QStringLiteral("openButton"), QString(),
                             QStringLiteral("Open this folder in the file manager"), this);
    connect(m_open, &QToolButton::clicked, this, [this] { m_actions.open(m_rule); });
    line->addWidget(m_open);
    if (!isPolicy) {
        m_edit = kit::iconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("editButton"), QString(),
                                 QStringLiteral("Edit rule"), this);
        connect(m_edit, &QToolButton::clicked, this, [this] { m_actions.edit(m_rule); });
        line->addWidget(m_edit);
    }
    // With this policy Qt emits customContextMenuRequested with a point local to the row. The
    // lambda maps it to global coordinates for the page's menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_actions.menu(this, m_rule, mapToGlobal(at)); });
}

void RuleRowView::showRule(const RetentionRule &rule, const std::optional<FolderRetentionService::RuleStatus> &status,
                           bool locked)
{
    m_rule = rule;
    setAccessibleName(rule.name);
    if (m_enabled) {
        // Without the blocker, setChecked would emit toggled and send the value just shown back
        // through the setEnabled action. The block ends with this scope.
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setAccessibleName(QStringLiteral("Enable ") + rule.name);
        m_enabled->setChecked(rule.enabled);
        // When locked the switch still shows the rule's state but cannot be changed.
        m_enabled->setEnabled(!locked);
    }
    m_name->setText(rule.name);
    m_previewBadge->setVisible(rule.dryRun);
    m_path->setFullText(rule.folderPath);
    m_summary->setText(cleanup::ruleSummary(rule));
    // Copies the summary as its accessible name so screen readers announce it.
    m_summary->setAccessibleName(m_summary->text());
    // With no status the line is hidden; its labels keep their old text but are not seen.
    m_statusRow->setVisible(status.has_value());
    if (status) {
        const cleanup::StatusLine line = cleanup::ruleStatusLine(*status);
        m_statusSymbol->setSymbolAndColor(line.symbol, kit::color(line.symbolColor));
        m_statusText->setText(line.text);
        m_statusText->setAccessibleName(line.text);
        if (line.isError) {
            kit::styleLabel(m_statusText, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
        } else {
            kit::styleLabel(m_statusText, kit::TextStyle::caption, kit::Foreground::secondary);
        }
        m_statusTime->setText(line.time);
        // An empty time hides the label, so it takes no space in the row.
        m_statusTime->setVisible(!line.time.isEmpty());
    }
    m_open->setAccessibleName(QStringLiteral("Open ") + rule.name + QStringLiteral(" in File Manager"));
    // An empty folder path leaves nothing to open, so the button is disabled.
    m_open->setEnabled(!rule.folderPath.isEmpty());
    if (m_edit) {
        m_edit->setAccessibleName(QStringLiteral("Edit ") + rule.name);
        // Locking disables editing only; Open stays available whatever the lock.
        m_edit->setEnabled(!locked);
    }
}

} // namespace vigilex
