#include "console/credentials/CredentialSetsTab.h"

#include "console/credentials/CredentialPipelineRow.h"
#include "console/credentials/CredentialSheet.h"
#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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

QPushButton *captionButton(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    button->setFont(kit::textFont(kit::TextStyle::caption));
    button->setAutoDefault(false);
    return button;
}

// A plain (borderless) caption-size button with a symbol, in one colour.
QToolButton *plainSymbolButton(const QString &title, const QString &symbol, const QColor &color,
                               const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(kit::symbolIcon(symbol, color));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFont(kit::textFont(kit::TextStyle::caption));
    const int side = kit::symbolPixelSize(kit::designPointSize(kit::TextStyle::caption));
    button->setIconSize(QSize(side, side));
    button->setCursor(Qt::PointingHandCursor);
    kit::setForegroundColor(button, color);
    return button;
}

} // namespace

CredentialSetsTab::CredentialSetsTab(morvane::CredentialManager *manager, SelectionMode selectionMode,
                                     bool hasDesktopAccess, GrantDesktopAccess onGrantDesktopAccess, QWidget *parent)
    : QWidget(parent),
      m_manager(manager),
      m_selectionMode(selectionMode),
      m_onGrantDesktopAccess(std::move(onGrantDesktopAccess)),
      m_hasDesktopAccess(hasDesktopAccess)
{
    setObjectName(QStringLiteral("CredentialSetsTab"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("credentialSetsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);
    buildFixedSections(form);

    auto *sets = new QWidget(content);
    m_setsLayout = new QVBoxLayout(sets);
    m_setsLayout->setContentsMargins(0, 0, 0, 0);
    m_setsLayout->setSpacing(12);
    form->addWidget(sets);
    form->addStretch(1);
    scroll->setWidget(content);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    if (m_manager) {
        connect(m_manager, &morvane::CredentialManager::currentSetsChanged, this,
                &CredentialSetsTab::rebuildSetSections);
    }
    refreshScanRow();
    rebuildSetSections();
}

void CredentialSetsTab::buildFixedSections(QVBoxLayout *form)
{
    // 1. Explanation.
    auto *explanation = new kit::CardFrame(QString(), this);
    explanation->addWidget(
        captionLabel(CredentialSetsTabModel::explanationText(), QStringLiteral("explanationLabel"), explanation));
    if (m_selectionMode == SelectionMode::single) {
        explanation->addWidget(
            captionLabel(CredentialSetsTabModel::singleModeText(), QStringLiteral("singleModeLabel"), explanation));
    }
    form->addWidget(explanation);

    // 2. Scan.
    auto *scan = new kit::CardFrame(QString(), this);
    auto *scanRow = new QWidget(scan);
    auto *scanLayout = new QHBoxLayout(scanRow);
    scanLayout->setContentsMargins(0, 0, 0, 0);
    scanLayout->setSpacing(8);
    m_scanSymbol = new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::body), scanRow);
    m_scanSymbol->setObjectName(QStringLiteral("scanSymbol"));
    m_scanCaption = captionLabel(QString(), QStringLiteral("scanCaption"), scanRow);
    m_scanButton = captionButton(QString(), QStringLiteral("scanButton"), scanRow);
    connect(m_scanButton, &QPushButton::clicked, this, &CredentialSetsTab::scanButtonPressed);
    scanLayout->addWidget(m_scanSymbol, 0, Qt::AlignVCenter);
    scanLayout->addWidget(m_scanCaption, 1, Qt::AlignVCenter);
    scanLayout->addWidget(m_scanButton, 0, Qt::AlignVCenter);
    scan->addWidget(scanRow);
    form->addWidget(scan);

    // 3. Add.
    auto *add = new kit::CardFrame(QString(), this);
    auto *addRow = new QHBoxLayout();
    addRow->addStretch(1);
    auto *addButton = captionButton(CredentialSetsTabModel::addButtonTitle(), QStringLiteral("addCredentialSetButton"), add);
    connect(addButton, &QPushButton::clicked, this, [this] { presentSheet(std::nullopt); });
    addRow->addWidget(addButton);
    add->contentLayout()->addLayout(addRow);
    form->addWidget(add);

    // 4. Empty state (shown only without sets).
    auto *empty = new kit::CardFrame(QString(), this);
    m_emptyStateRow = empty;
    empty->setObjectName(QStringLiteral("emptyStateRow"));
    auto *emptyRow = new QHBoxLayout();
    emptyRow->setContentsMargins(0, 4, 0, 4);
    emptyRow->setSpacing(8);
    auto *emptySymbol = new kit::SymbolLabel(CredentialSetsTabModel::emptyStateSymbol(), kit::secondaryLabelColor(),
                                             kit::designPointSize(kit::TextStyle::body), empty);
    emptySymbol->setObjectName(QStringLiteral("emptyStateSymbol"));
    emptyRow->addWidget(emptySymbol, 0, Qt::AlignVCenter);
    emptyRow->addWidget(captionLabel(CredentialSetsTabModel::emptyStateText(), QStringLiteral("emptyStateLabel"), empty),
                        1, Qt::AlignVCenter);
    empty->contentLayout()->addLayout(emptyRow);
    form->addWidget(empty);
}

void CredentialSetsTab::refreshScanRow()
{
    const auto row = CredentialSetsTabModel::scanRow(static_cast<bool>(m_onGrantDesktopAccess), m_hasDesktopAccess);
    m_scanSymbol->setSymbolAndColor(row.symbol, row.orangeSymbol ? kit::systemOrange() : kit::secondaryLabelColor());
    m_scanCaption->setText(row.caption);
    m_scanButton->setText(row.buttonTitle);
}

void CredentialSetsTab::scanButtonPressed()
{
    const auto row = CredentialSetsTabModel::scanRow(static_cast<bool>(m_onGrantDesktopAccess), m_hasDesktopAccess);
    switch (row.action) {
    case CredentialSetsTabModel::ScanRow::Action::grantAccess:
        if (m_onGrantDesktopAccess && m_onGrantDesktopAccess()) {
            m_hasDesktopAccess = true;
            refreshScanRow();
            if (m_manager) {
                m_manager->scan(true);
            }
        }
        break;
    case CredentialSetsTabModel::ScanRow::Action::forcedScan:
        if (m_manager) {
            m_manager->scan(true);
        }
        break;
    case CredentialSetsTabModel::ScanRow::Action::restartScanner:
        if (m_manager) {
            m_manager->startScanner();
        }
        break;
    }
}

void CredentialSetsTab::rebuildSetSections()
{
    // The old sections may hold the button whose click led here: hide them now, delete them later.
    for (kit::CardFrame *section : std::as_const(m_setSections)) {
        section->hide();
        m_setsLayout->removeWidget(section);
        section->deleteLater();
    }
    m_setSections.clear();
    const QList<morvane::CredentialSet> sets = m_manager ? m_manager->currentSets() : QList<morvane::CredentialSet>();
    m_emptyStateRow->setVisible(sets.isEmpty());
    for (const morvane::CredentialSet &set : sets) {
        kit::CardFrame *section = makeSetSection(set);
        m_setsLayout->addWidget(section);
        m_setSections << section;
    }
}

kit::CardFrame *CredentialSetsTab::makeSetSection(const morvane::CredentialSet &set)
{
    auto *section = new kit::CardFrame(set.name, this);
    section->setObjectName(QStringLiteral("credentialSetSection"));
    section->setProperty("setName", set.name);
    for (const auto &row : CredentialSetsTabModel::pipelineRows(set, m_selectionMode)) {
        auto *rowWidget = new CredentialPipelineRow(row, section);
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
    auto *edit = plainSymbolButton(CredentialSetsTabModel::editButtonTitle(), QStringLiteral("pencil"), kit::systemBlue(),
                                   QStringLiteral("editButton"), section);
    auto *remove = plainSymbolButton(CredentialSetsTabModel::removeButtonTitle(), QStringLiteral("trash"),
                                     kit::systemRed(), QStringLiteral("removeButton"), section);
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
    m_editingCredential = std::move(editing);
    QPointer<morvane::CredentialManager> manager = m_manager;
    auto *sheet = new CredentialSheet(m_editingCredential, m_manager, [manager](const morvane::CredentialSet &set) {
        if (manager) {
            manager->upsertSet(set);
        }
    }, this);
    m_sheet = sheet;
    m_sheetShown = true;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_sheet == sheet) {
            m_sheetShown = false;
        }
    });
    sheet->open();
}

CredentialSheet *CredentialSetsTab::credentialSheet() const
{
    return m_sheet.data();
}

kit::CardFrame *CredentialSetsTab::setSection(const QString &name) const
{
    for (kit::CardFrame *section : m_setSections) {
        if (section->property("setName").toString() == name) {
            return section;
        }
    }
    return nullptr;
}

} // namespace vigilex
