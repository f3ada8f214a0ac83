/*
 * Shows credential sets in a GroupedForm. Four fixed sections are built once: explanation, scan
 * row, add button and empty state. One section per current set is made again from the manager on
 * every currentSetsChanged. The scan row's look and its button's action both come from
 * CredentialSetsTabModel::scanRow, given whether a grant callback exists and whether desktop
 * access is held. Pressing the button may first ask for access, then either restarts the scanner
 * or scans. Each set section's pipeline rows, edit button and remove button lead to
 * choosePipeline, a CredentialSheet whose result goes to upsertSet, and deleteSet.
 */
#include "console/credentials/CredentialSetsTab.h"

#include "console/credentials/CredentialPipelineRow.h"
#include "console/credentials/CredentialSheet.h"
#include "console/kit/Buttons.h"
#include "console/kit/CardFrame.h"
#include "console/kit/GroupedForm.h"
#include "console/kit/Palette.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

namespace {

QLabel *captionLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    kit::styleLabel(label, kit::TextStyle::caption, kit::Foreground::secondary);
    return label;
}

} // namespace

CredentialSetsTab::CredentialSetsTab(morvane::CredentialManager *manager, SelectionMode selectionMode,
                                     bool hasDesktopAccess, GrantDesktopAccess onGrantDesktopAccess, QWidget *parent)
    : QWidget(parent), m_manager(manager), m_selectionMode(selectionMode),
      m_onGrantDesktopAccess(std::move(onGrantDesktopAccess)), m_hasDesktopAccess(hasDesktopAccess)
{
    setObjectName(QStringLiteral("CredentialSetsTab"));
    m_form = new kit::GroupedForm(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_form);
    // Must run before refreshScanRow and rebuildSetSections, which use the scan widgets and the
    // empty-state card it creates.
    buildFixedSections();

    if (m_manager) {
        connect(m_manager, &morvane::CredentialManager::currentSetsChanged, this,
                &CredentialSetsTab::rebuildSetSections);
    }
    refreshScanRow();
    rebuildSetSections();
}

void CredentialSetsTab::buildFixedSections()
{
    QWidget *content = m_form->content();
    // 1. Explanation.
    auto *explanation = new kit::CardFrame(QString(), content);
    explanation->addWidget(
        captionLabel(CredentialSetsTabModel::explanationText(), QStringLiteral("explanationLabel"), explanation));
    // Single selection mode adds a second caption under the explanation.
    if (m_selectionMode == SelectionMode::single) {
        explanation->addWidget(
            captionLabel(CredentialSetsTabModel::singleModeText(), QStringLiteral("singleModeLabel"), explanation));
    }
    m_form->addSection(explanation);

    // 2. Scan.
    auto *scan = new kit::CardFrame(QString(), content);
    auto *scanRow = new QWidget(scan);
    auto *scanLayout = new QHBoxLayout(scanRow);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    scanLayout->setSpacing(8);
    // Blank symbol and colour until refreshScanRow fills them in.
    m_scanSymbol = new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::body), scanRow);
    m_scanSymbol->setObjectName(QStringLiteral("scanSymbol"));
    m_scanCaption = captionLabel(QString(), QStringLiteral("scanCaption"), scanRow);
    m_scanButton = kit::captionButton(QString(), QStringLiteral("scanButton"), scanRow);
    connect(m_scanButton, &QPushButton::clicked, this, &CredentialSetsTab::scanButtonPressed);
    scanLayout->addWidget(m_scanSymbol, 0, Qt::AlignVCenter);
    scanLayout->addWidget(m_scanCaption, 1, Qt::AlignVCenter);
    scanLayout->addWidget(m_scanButton, 0, Qt::AlignVCenter);
    scan->addWidget(scanRow);
    m_form->addSection(scan);

    // 3. Add.
    auto *add = new kit::CardFrame(QString(), content);
    auto *addRow = new QHBoxLayout();
    addRow->addStretch(1);
    auto *addButton =
        kit::captionButton(CredentialSetsTabModel::addButtonTitle(), QStringLiteral("addCredentialSetButton"), add);
    // No set means the sheet creates a new one.
    connect(addButton, &QPushButton::clicked, this, [this] { presentSheet(std::nullopt); });
    addRow->addWidget(addButton);
    add->contentLayout()->addLayout(addRow);
    m_form->addSection(add);

    // 4. Empty state (shown only without sets).
    auto *empty = new kit::CardFrame(QString(), content);
    m_emptyStateRow = empty;
    empty->setObjectName(QStringLiteral("emptyStateRow"));
    auto *emptyRow = new QHBoxLayout();
    emptyRow->setContentsMargins(0, 4, 0, 4);
    emptyRow->setSpacing(8);
    auto *emptySymbol =
        new kit::SymbolLabel(CredentialSetsTabModel::emptyStateSymbol(), kit::color(kit::Foreground::secondary),
                             kit::designPointSize(kit::TextStyle::body), empty);
    emptySymbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    emptyRow->addWidget(emptySymbol, 0, Qt::AlignVCenter);
    emptyRow->addWidget(
        captionLabel(CredentialSetsTabModel::emptyStateText(), QStringLiteral("emptyStateLabel"), empty), 1,
        Qt::AlignVCenter);
    empty->contentLayout()->addLayout(emptyRow);
    m_form->addSection(empty);
}

void CredentialSetsTab::refreshScanRow()
{
    // The cast turns the std::function into whether a grant callback is set at all.
    const auto row = CredentialSetsTabModel::scanRow(static_cast<bool>(m_onGrantDesktopAccess), m_hasDesktopAccess);
    m_scanSymbol->setSymbolAndColor(row.symbol, row.orangeSymbol ? kit::color(kit::SystemColor::orange)
                                                                 : kit::color(kit::Foreground::secondary));
    m_scanCaption->setText(row.caption);
    m_scanButton->setText(row.buttonTitle);
}

void CredentialSetsTab::scanButtonPressed()
{
    // Recomputed at press time from the same inputs as refreshScanRow, so the action matches the
    // row as drawn.
    const auto row = CredentialSetsTabModel::scanRow(static_cast<bool>(m_onGrantDesktopAccess), m_hasDesktopAccess);
    if (row.action == CredentialSetsTabModel::ScanRow::Action::grantAccess) {
        // A missing callback, or one that returns false, ends the press here.
        if (!m_onGrantDesktopAccess || !m_onGrantDesktopAccess()) {
            return; // refused: the prompt stays and nothing is scanned
        }
        // After a grant the row is redrawn, and the press goes on to scan. Its action was computed
        // before the grant, so it is not restartScanner, and scan(true) runs.
        m_hasDesktopAccess = true;
        refreshScanRow();
    }
    // Without a manager the granted access is still kept, but nothing is scanned.
    if (!m_manager) {
        return;
    }
    if (row.action == CredentialSetsTabModel::ScanRow::Action::restartScanner) {
        m_manager->startScanner();
    } else {
        m_manager->scan(true);
    }
}

void CredentialSetsTab::rebuildSetSections()
{
    const QList<morvane::CredentialSet> sets = m_manager ? m_manager->currentSets() : QList<morvane::CredentialSet>();
    // The empty-state card is a fixed section that is only shown or hidden.
    m_emptyStateRow->setVisible(sets.isEmpty());
    QList<kit::CardFrame *> sections;
    for (const morvane::CredentialSet &set : sets) {
        sections << makeSetSection(set);
    }
    m_form->setRebuiltSections(sections);
}

kit::CardFrame *CredentialSetsTab::makeSetSection(const morvane::CredentialSet &set)
{
    auto *section = new kit::CardFrame(set.name, m_form->content());
    section->setObjectName(QStringLiteral("credentialSetSection"));
    // setSection finds a card by this setName property.
    section->setProperty("setName", set.name);
    for (const auto &row : CredentialSetsTabModel::pipelineRows(set, m_selectionMode)) {
        auto *rowWidget = new CredentialPipelineRow(row, section);
        // The set name is copied into the lambda so it outlives the loop.
        const QString setName = set.name;
        connect(rowWidget, &CredentialPipelineRow::selectRequested, this, [this, setName](const QString &pipelineId) {
            if (m_manager) {
                m_manager->choosePipeline(pipelineId, setName);
            }
        });
        section->addWidget(rowWidget);
    }
    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    auto *edit = kit::plainSymbolButton(CredentialSetsTabModel::editButtonTitle(), QStringLiteral("pencil"),
                                        kit::color(kit::SystemColor::blue), QStringLiteral("editButton"), section);
    auto *remove = kit::plainSymbolButton(CredentialSetsTabModel::removeButtonTitle(), QStringLiteral("trash"),
                                          kit::color(kit::SystemColor::red), QStringLiteral("removeButton"), section);
    // The set is captured by value, so edit opens the set as it was when this section was built.
    connect(edit, &QToolButton::clicked, this, [this, set] { presentSheet(set); });
    const QString name = set.name;
    connect(remove, &QToolButton::clicked, this, [this, name] {
        if (m_manager) {
            m_manager->deleteSet(name);
        }
    });
    actions->addWidget(edit);
    actions->addWidget(remove);
    section->contentLayout()->addLayout(actions);
    return section;
}

void CredentialSetsTab::presentSheet(std::optional<morvane::CredentialSet> editing)
{
    if (!m_manager) {
        return;
    }
    // The edited set is kept in m_editingCredential and passed to the sheet, which also gets the
    // manager itself.
    m_editingCredential = std::move(editing);
    // The save lambda checks its own QPointer when it runs, so it does nothing once the manager is
    // gone.
    QPointer<morvane::CredentialManager> manager = m_manager;
    auto *sheet = new CredentialSheet(
        m_editingCredential, *m_manager,
        [manager](const morvane::CredentialSet &set) {
            if (manager) {
                manager->upsertSet(set);
            }
        },
        this);
    kit::presentSheet(this, sheet, m_sheet, m_sheetShown);
}

CredentialSheet *CredentialSetsTab::credentialSheet() const
{
    return m_sheet.data();
}

kit::CardFrame *CredentialSetsTab::setSection(const QString &name) const
{
    // A linear search over the rebuilt sections that returns the first card with the name, or null
    // when none has it.
    for (kit::CardFrame *section : m_form->rebuiltSections()) {
        if (section->property("setName").toString() == name) {
            return section;
        }
    }
    return nullptr;
}

} // namespace vigilex
