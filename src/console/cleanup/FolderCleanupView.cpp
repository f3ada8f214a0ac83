#include "console/cleanup/FolderCleanupView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "console/cleanup/CleanupTexts.h"
#include "console/cleanup/RetentionRuleEditor.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/CapsuleBadge.h"
#include "console/kit/Choosers.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/FileManager.h"
#include "console/kit/Palette.h"
#include "console/kit/Prompter.h"
#include "console/kit/RowParts.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/ToolTip.h"
#include "core/AppLock.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

FolderCleanupView::FolderCleanupView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("FolderCleanupView"));
    setAccessibleName(QStringLiteral("Folder Cleanup"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout();
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Folder Cleanup"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(kit::textFont(kit::TextStyle::headline));
    titles->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Automatically remove old files from watched folders."), this);
    kit::styleLabel(subtitle, kit::TextStyle::caption, kit::Foreground::secondary);
    // In a narrow window the subtitle wraps instead of being cut off by the buttons.
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_lastSweep = new QLabel(this);
    m_lastSweep->setObjectName(QStringLiteral("lastSweep"));
    kit::styleLabel(m_lastSweep, kit::TextStyle::caption, kit::Foreground::secondary);
    header->addWidget(m_lastSweep);
    m_sweepBusy = new kit::BusyIndicator(14, this);
    m_sweepBusy->setObjectName(QStringLiteral("sweepBusy"));
    m_sweepBusy->setAccessibleName(QStringLiteral("Sweeping"));
    header->addWidget(m_sweepBusy);
    m_sweep = new QPushButton(kit::symbolIcon(QStringLiteral("arrow.clockwise")), QStringLiteral("Sweep Now"), this);
    m_sweep->setObjectName(QStringLiteral("sweepNowButton"));
    m_sweep->setAccessibleName(QStringLiteral("Sweep Now"));
    m_sweep->setToolTip(QStringLiteral("Run all cleanup rules now"));
    header->addWidget(m_sweep);
    m_add = new QPushButton(kit::symbolIcon(QStringLiteral("plus")), QStringLiteral("Add Folder"), this);
    m_add->setObjectName(QStringLiteral("addFolderButton"));
    m_add->setAccessibleName(QStringLiteral("Add Folder"));
    m_add->setToolTip(QStringLiteral("Choose a folder to keep clean"));
    header->addWidget(m_add);
    layout->addLayout(header);
    layout->addWidget(kit::divider(this));

    // Body: the empty state or the list.
    m_body = new QStackedWidget(this);
    auto *empty = new kit::EmptyStateView(
        QStringLiteral("No Watched Folders"), QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("Add a folder and Vigilex will keep only the most recent files in it — perfect for camera "
                       "dumps and capture folders."),
        m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_emptyAdd = new QPushButton(QStringLiteral("Add Folder to Watch"), empty);
    m_emptyAdd->setObjectName(QStringLiteral("addFolderToWatchButton"));
    m_emptyAdd->setAccessibleName(QStringLiteral("Add Folder to Watch"));
    empty->addAction(m_emptyAdd);
    m_body->addWidget(empty);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("ruleList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget(scroll);
    m_list = new QVBoxLayout(holder);
    m_list->setContentsMargins(16, 4, 16, 16);
    m_list->setSpacing(0);
    scroll->setWidget(holder);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    connect(m_sweep, &QPushButton::clicked, this, &FolderCleanupView::sweepNow);
    connect(m_add, &QPushButton::clicked, this, &FolderCleanupView::addFolder);
    connect(m_emptyAdd, &QPushButton::clicked, this, &FolderCleanupView::addFolder);

    FolderRetentionService &service = m_env.folderRetention;
    for (auto signal : {&FolderRetentionService::rulesChanged, &FolderRetentionService::policyRulesChanged,
                        &FolderRetentionService::logChanged, &FolderRetentionService::ruleStatusChanged,
                        &FolderRetentionService::lastSweepChanged}) {
        connect(&service, signal, this, &FolderCleanupView::rebuildList);
    }
    connect(&service, &FolderRetentionService::sweepingChanged, this, &FolderCleanupView::refresh);
    connect(&m_env.appLock, &AppLock::isLockedChanged, this, &FolderCleanupView::rebuildList);
    rebuildList();
}

RetentionRuleEditor *FolderCleanupView::editor() const
{
    return m_editor;
}

void FolderCleanupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_env.folderRetention.rules().empty()) {
        m_env.folderRetention.loadRules();
    }
}

void FolderCleanupView::refresh()
{
    const FolderRetentionService &service = m_env.folderRetention;
    const bool locked = m_env.appLock.isLocked();
    const QString lastSweep = cleanup::lastSweepText(service.lastSweep());
    m_lastSweep->setText(lastSweep);
    m_lastSweep->setVisible(!lastSweep.isEmpty());
    m_sweep->setEnabled(cleanup::canSweep(service.policyRules(), service.rules(), service.isSweeping()));
    m_sweepBusy->setVisible(service.isSweeping());
    m_add->setEnabled(!locked);
    m_emptyAdd->setEnabled(!locked);
    const bool empty = service.policyRules().empty() && service.rules().empty();
    m_body->setCurrentIndex(empty ? 0 : 1);
}

void FolderCleanupView::rebuildList()
{
    refresh();
    const FolderRetentionService &service = m_env.folderRetention;
    // The old rows may hold the control whose click led here: hide them now, delete them later.
    if (m_listContent) {
        m_listContent->hide();
        m_listContent->deleteLater();
    }
    m_listContent = new QWidget(m_list->parentWidget());
    m_listContent->setObjectName(QStringLiteral("ruleRows"));
    auto *rows = new QVBoxLayout(m_listContent);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    if (!service.policyRules().empty()) {
        rows->addWidget(kit::sectionHeader(QStringLiteral("Managed by Fleet Policy"), m_listContent));
        for (const RetentionRule &rule : service.policyRules()) {
            rows->addWidget(ruleRow(rule, true, m_listContent));
        }
    }
    if (!service.rules().empty()) {
        rows->addWidget(kit::sectionHeader(QStringLiteral("This Computer's Folders"), m_listContent));
        for (const RetentionRule &rule : service.rules()) {
            rows->addWidget(ruleRow(rule, false, m_listContent));
        }
    }
    const auto activity = cleanup::recentActivity(service.log());
    if (!activity.empty()) {
        rows->addWidget(kit::sectionHeader(QStringLiteral("Recent Activity"), m_listContent));
        for (const cleanup::ActivityRow &entry : activity) {
            rows->addWidget(kit::activityLine(entry.time, entry.message, m_listContent));
        }
    }
    rows->addStretch(1);
    m_list->addWidget(m_listContent);
}

QWidget *FolderCleanupView::ruleRow(const RetentionRule &rule, bool isPolicy, QWidget *parent)
{
    const bool locked = m_env.appLock.isLocked();
    auto *row = new QWidget(parent);
    row->setObjectName((isPolicy ? QStringLiteral("policyRule.") : QStringLiteral("localRule.")) +
                       rule.id.toString(QUuid::WithoutBraces));
    row->setAccessibleName(rule.name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);

    if (isPolicy) {
        auto *symbol = new kit::SymbolLabel(QStringLiteral("building.2.crop.circle"),
                                            kit::color(kit::Foreground::secondary), 15, row);
        symbol->setObjectName(QStringLiteral("policyMark"));
        symbol->setToolTip(QStringLiteral("Managed by the fleet policy assigned to this computer"));
        symbol->setAccessibleName(QStringLiteral("Managed by fleet policy"));
        line->addWidget(symbol);
    } else {
        auto *enabled = new QCheckBox(row);
        enabled->setObjectName(QStringLiteral("enableSwitch"));
        enabled->setAccessibleName(QStringLiteral("Enable ") + rule.name);
        enabled->setChecked(rule.enabled);
        enabled->setEnabled(!locked);
        const QUuid id = rule.id;
        connect(enabled, &QCheckBox::toggled, this, [this, id](bool on) { setRuleEnabled(id, on); });
        line->addWidget(enabled);
    }

    auto *text = new QVBoxLayout();
    text->setSpacing(3);
    auto *nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    auto *name = new QLabel(rule.name, row);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("ruleName"));
    name->setFont(kit::textFont(kit::TextStyle::callout, QFont::Medium));
    nameRow->addWidget(name);
    if (isPolicy) {
        nameRow->addWidget(kit::rowBadge(QStringLiteral("FLEET"), kit::color(kit::SystemColor::purple), row));
    }
    if (rule.dryRun) {
        nameRow->addWidget(kit::rowBadge(QStringLiteral("PREVIEW ONLY"), kit::color(kit::SystemColor::blue), row));
    }
    nameRow->addStretch(1);
    text->addLayout(nameRow);
    auto *path = new kit::ElidedLabel(rule.folderPath, Qt::ElideMiddle, row);
    path->setObjectName(QStringLiteral("rulePath"));
    kit::styleLabel(path, kit::TextStyle::caption, kit::Foreground::secondary);
    text->addWidget(path);
    auto *summary = new QLabel(cleanup::ruleSummary(rule), row);
    summary->setObjectName(QStringLiteral("ruleSummary"));
    summary->setAccessibleName(summary->text());
    kit::styleLabel(summary, kit::TextStyle::caption, kit::Foreground::secondary);
    text->addWidget(summary);
    const auto status = m_env.folderRetention.ruleStatus().constFind(rule.id);
    if (status != m_env.folderRetention.ruleStatus().constEnd()) {
        const cleanup::StatusLine statusLine = cleanup::ruleStatusLine(*status);
        auto *statusRow = new QHBoxLayout();
        statusRow->setSpacing(4);
        statusRow->addWidget(new kit::SymbolLabel(statusLine.symbol, kit::color(statusLine.symbolColor), 10, row));
        auto *statusText = new QLabel(statusLine.text, row);
        statusText->setTextFormat(Qt::PlainText);
        statusText->setObjectName(QStringLiteral("ruleStatus"));
        statusText->setAccessibleName(statusLine.text);
        if (statusLine.isError) {
            kit::styleLabel(statusText, kit::TextStyle::caption, kit::color(kit::SystemColor::orange));
        } else {
            kit::styleLabel(statusText, kit::TextStyle::caption, kit::Foreground::secondary);
        }
        statusRow->addWidget(statusText);
        if (!statusLine.time.isEmpty()) {
            auto *time = new QLabel(statusLine.time, row);
            kit::styleLabel(time, kit::TextStyle::caption, kit::Foreground::tertiary);
            statusRow->addWidget(time);
        }
        statusRow->addStretch(1);
        text->addLayout(statusRow);
    }
    line->addLayout(text, 1);

    auto *open = kit::iconButton(QStringLiteral("folder"), QStringLiteral("openButton"),
                                 QStringLiteral("Open ") + rule.name + QStringLiteral(" in File Manager"),
                                 QStringLiteral("Open this folder in the file manager"), row);
    open->setEnabled(!rule.folderPath.isEmpty());
    connect(open, &QToolButton::clicked, this, [this, rule] { openInFileManager(rule); });
    line->addWidget(open);
    if (!isPolicy) {
        auto *edit = kit::iconButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("editButton"),
                                     QStringLiteral("Edit ") + rule.name, QStringLiteral("Edit rule"), row);
        edit->setEnabled(!locked);
        connect(edit, &QToolButton::clicked, this, [this, rule] { editRule(rule); });
        line->addWidget(edit);
    }

    row->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(row, &QWidget::customContextMenuRequested, this, [this, row, rule, isPolicy](const QPoint &at) {
        auto *menu = new QMenu(row);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const bool isLocked = m_env.appLock.isLocked();
        QAction *open =
            menu->addAction(QStringLiteral("Open in File Manager"), [this, rule] { openInFileManager(rule); });
        open->setEnabled(!rule.folderPath.isEmpty());
        if (!isPolicy) {
            QAction *edit = menu->addAction(QStringLiteral("Edit…"), [this, rule] { editRule(rule); });
            edit->setEnabled(!isLocked);
            QAction *remove = menu->addAction(QStringLiteral("Delete Rule"), [this, id = rule.id] { deleteRule(id); });
            remove->setEnabled(!isLocked);
        }
        menu->popup(row->mapToGlobal(at));
    });
    return row;
}

void FolderCleanupView::sweepNow()
{
    m_env.folderRetention.sweepAll();
}

void FolderCleanupView::addFolder()
{
    if (m_env.appLock.isLocked()) {
        return;
    }
    QPointer<FolderCleanupView> self(this);
    m_env.folderChooser.chooseFolderWithButton(this, cleanup::chooseFolderMessage, m_env.agent.paths.home,
                                               cleanup::watchFolderButton, [self](std::optional<QString> folder) {
                                                   if (!self || !folder || folder->isEmpty()) {
                                                       return;
                                                   }
                                                   FolderRetentionService &service = self->m_env.folderRetention;
                                                   if (const auto refusal = service.validateFolder(*folder)) {
                                                       self->m_env.prompter.inform(self, cleanup::refusedFolderTitle,
                                                                                   *refusal,
                                                                                   kit::AlertRequest::Style::warning);
                                                       return;
                                                   }
                                                   const RetentionRule rule = cleanup::newRuleForFolder(*folder);
                                                   if (!service.upsertRule(rule)) {
                                                       self->reportNotSaved();
                                                       return;
                                                   }
                                                   self->editRule(rule);
                                               });
}

void FolderCleanupView::setRuleEnabled(const QUuid &id, bool enabled)
{
    FolderRetentionService &service = m_env.folderRetention;
    std::vector<RetentionRule> rules = service.rules();
    const auto it = std::find_if(rules.begin(), rules.end(), [&id](const RetentionRule &r) { return r.id == id; });
    if (it == rules.end()) {
        return;
    }
    it->enabled = enabled;
    service.setRules(std::move(rules));
    if (!service.saveRules()) {
        reportNotSaved();
    }
}

void FolderCleanupView::deleteRule(const QUuid &id)
{
    if (!m_env.folderRetention.deleteRule(id)) {
        reportNotSaved();
    }
}

void FolderCleanupView::editRule(const RetentionRule &rule)
{
    QPointer<FolderCleanupView> self(this);
    auto chooser = [self](QWidget *parent, std::function<void(std::optional<QString>)> onChosen) {
        if (self) {
            self->m_env.folderChooser.chooseFolderWithButton(parent, cleanup::chooseFolderMessage,
                                                             self->m_env.agent.paths.home, cleanup::watchFolderButton,
                                                             std::move(onChosen));
        }
    };
    auto *sheet = new RetentionRuleEditor(m_env.folderRetention, *m_env.agent.clock, rule, chooser, this);
    kit::presentSheet(this, sheet, m_editor, m_editorShown);
}

void FolderCleanupView::openInFileManager(const RetentionRule &rule)
{
    if (const auto folder = kit::folderToOpen(rule.folderPath)) {
        m_env.fileOpener.showInFileManager(*folder);
    }
}

void FolderCleanupView::reportNotSaved()
{
    m_env.prompter.inform(this, cleanup::notSavedTitle, cleanup::notSavedMessage, kit::AlertRequest::Style::warning);
}

} // namespace vigilex
