/*
 * Builds the clean-up page: a header with the last sweep time, a busy indicator and the "Sweep
 * Now" and "Add Folder" buttons, above a stack that shows either an empty state or a scrolling
 * list. updateList rebuilds the list's key sequence in order: policy section and rules, local
 * section and rules, activity section and lines. KeyedRows then supplies the row widgets, and
 * every rule row is refreshed with its rule, last status and the lock state. Actions call the
 * folder retention service directly and surface write failures through reportNotSaved. Editing
 * opens a RetentionRuleEditor sheet tracked by m_editor.
 */
#include "console/cleanup/FolderCleanupView.h"

#include "agent/AgentContext.h"
#include "agent/enforcement/FolderRetentionService.h"
#include "console/cleanup/CleanupTexts.h"
#include "console/cleanup/FolderCleanupModel.h"
#include "console/cleanup/RetentionRuleEditor.h"
#include "console/cleanup/RuleRowView.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/Choosers.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/FileManager.h"
#include "console/kit/Palette.h"
#include "console/kit/Prompter.h"
#include "console/kit/RowParts.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "core/AppLock.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// Row keys: the three fixed section headers, plus prefixes joined to a rule or log entry id.
// makeRow tells policy rows from local ones only by prefix, so the two prefixes must differ.
const QString kRulePolicySection = QStringLiteral("section.policy");
const QString kRuleLocalSection = QStringLiteral("section.local");
const QString kRuleActivitySection = QStringLiteral("section.activity");
const QString kPolicyRulePrefix = QStringLiteral("policyRule.");
const QString kLocalRulePrefix = QStringLiteral("localRule.");
const QString kRuleActivityPrefix = QStringLiteral("activity.");

// The same rule id gives different keys in the policy and local lists, so a rule present in both
// gets a row in each.
QString ruleKey(const RetentionRule &rule, bool isPolicy)
{
    return (isPolicy ? kPolicyRulePrefix : kLocalRulePrefix) + rule.id.toString(QUuid::WithoutBraces);
}

} // namespace

// m_env binds to the base class's environment(), which exists because the base is constructed
// before members. m_model uses m_env, so m_env must stay declared before m_model.
FolderCleanupView::FolderCleanupView(const ViewEnvironment &environment, QWidget *parent)
    : view::Page(environment, parent), m_env(this->environment()),
      m_model(new FolderCleanupModel(m_env.folderRetention, *m_env.agent.clock, this))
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
    auto *title = kit::plainLabel(QStringLiteral("pageTitle"), this);
    title->setText(QStringLiteral("Folder Cleanup"));
    title->setFont(kit::textFont(kit::TextStyle::headline));
    titles->addWidget(title);
    // In a narrow window the subtitle wraps instead of being cut off by the buttons.
    titles->addWidget(kit::textLabel(QStringLiteral("Automatically remove old files from watched folders."),
                                     kit::TextStyle::caption, kit::Foreground::secondary, QStringLiteral("subtitle"),
                                     this));
    // Stretch factor 1 gives the titles all spare width, so the label and buttons keep their
    // natural size.
    header->addLayout(titles, 1);
    m_lastSweep = kit::plainLabel(QStringLiteral("lastSweep"), this);
    kit::styleLabel(m_lastSweep, kit::TextStyle::caption, kit::Foreground::secondary);
    header->addWidget(m_lastSweep);
    m_sweepBusy = new kit::BusyIndicator(14, this);
    m_sweepBusy->setObjectName(QStringLiteral("sweepBusy"));
    m_sweepBusy->setAccessibleName(QStringLiteral("Sweeping"));
    header->addWidget(m_sweepBusy);
    m_sweep = kit::actionButton(QStringLiteral("Sweep Now"), QStringLiteral("sweepNowButton"), this);
    m_sweep->setIcon(kit::symbolIcon(QStringLiteral("arrow.clockwise")));
    m_sweep->setToolTip(QStringLiteral("Run all cleanup rules now"));
    header->addWidget(m_sweep);
    m_add = kit::actionButton(QStringLiteral("Add Folder"), QStringLiteral("addFolderButton"), this);
    m_add->setIcon(kit::symbolIcon(QStringLiteral("plus")));
    m_add->setToolTip(QStringLiteral("Choose a folder to keep clean"));
    header->addWidget(m_add);
    layout->addLayout(header);
    layout->addWidget(kit::divider(this));

    // Body: the empty state or the list.
    m_body = new QStackedWidget(this);
    // The empty state is index 0 of m_body and the rule list index 1; refresh depends on this
    // order.
    auto *empty = new kit::EmptyStateView(
        QStringLiteral("No Watched Folders"), QStringLiteral("folder.badge.gearshape"),
        QStringLiteral("Add a folder and Vigilex will keep only the most recent files in it — perfect for camera "
                       "dumps and capture folders."),
        m_body);
    empty->setObjectName(QStringLiteral("emptyState"));
    m_emptyAdd =
        kit::actionButton(QStringLiteral("Add Folder to Watch"), QStringLiteral("addFolderToWatchButton"), empty);
    empty->addAction(m_emptyAdd);
    m_body->addWidget(empty);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("ruleList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *holder = new QWidget(scroll);
    holder->setObjectName(QStringLiteral("ruleRows"));
    auto *list = new QVBoxLayout(holder);
    list->setContentsMargins(16, 4, 16, 16);
    list->setSpacing(0);
    list->addStretch(1);
    // KeyedRows manages the rows inside this list layout.
    m_rows = std::make_unique<kit::KeyedRows>(list);
    scroll->setWidget(holder);
    m_body->addWidget(scroll);
    layout->addWidget(m_body, 1);

    connect(m_sweep, &QPushButton::clicked, this, &FolderCleanupView::sweepNow);
    connect(m_add, &QPushButton::clicked, this, &FolderCleanupView::addFolder);
    connect(m_emptyAdd, &QPushButton::clicked, this, &FolderCleanupView::addFolder);

    FolderRetentionService &service = m_env.folderRetention;
    // Rule list changes redraw at once, even when the model is not running. The model's changed,
    // by contrast, only arrives while the page runs.
    for (auto signal : {&FolderRetentionService::rulesChanged, &FolderRetentionService::policyRulesChanged}) {
        connect(&service, signal, this, &FolderCleanupView::updateList);
    }
    connect(m_model, &FolderCleanupModel::changed, this, &FolderCleanupView::updateList);
    // The lock decides which buttons and rule controls are enabled, so locking or unlocking
    // redraws the whole list.
    connect(&m_env.appLock, &AppLock::isLockedChanged, this, &FolderCleanupView::updateList);
    watch(m_model);
    // Draws the initial state before any signal arrives.
    updateList();
}

RetentionRuleEditor *FolderCleanupView::editor() const
{
    return m_editor;
}

void FolderCleanupView::refresh()
{
    const FolderRetentionService &service = m_env.folderRetention;
    const bool locked = m_env.appLock.isLocked();
    // Empty before the first sweep; the label is then hidden.
    const QString lastSweep = cleanup::lastSweepText(service.lastSweep());
    m_lastSweep->setText(lastSweep);
    m_lastSweep->setVisible(!lastSweep.isEmpty());
    // Sweeping does not depend on the lock, only on the service's state and rules.
    m_sweep->setEnabled(cleanup::canSweep(service.policyRules(), service.rules(), service.isSweeping()));
    m_sweepBusy->setVisible(service.isSweeping());
    m_add->setEnabled(!locked);
    m_emptyAdd->setEnabled(!locked);
    // With no rules in either list the empty state is shown, so any recent activity is hidden too.
    const bool empty = service.policyRules().empty() && service.rules().empty();
    m_body->setCurrentIndex(empty ? 0 : 1);
}

void FolderCleanupView::updateList()
{
    refresh();
    const FolderRetentionService &service = m_env.folderRetention;
    // lines stores pointers into this vector, so it must stay alive until sync below has returned.
    const auto activity = cleanup::recentActivity(service.log());
    QStringList keys;
    // A section header is listed only when its list has rules, so an empty list gets no header.
    if (!service.policyRules().empty()) {
        keys.append(kRulePolicySection);
        for (const RetentionRule &rule : service.policyRules()) {
            keys.append(ruleKey(rule, true));
        }
    }
    if (!service.rules().empty()) {
        keys.append(kRuleLocalSection);
        for (const RetentionRule &rule : service.rules()) {
            keys.append(ruleKey(rule, false));
        }
    }
    // A log line never changes: its row is made once, with its text.
    QHash<QString, const cleanup::ActivityRow *> lines;
    if (!activity.empty()) {
        keys.append(kRuleActivitySection);
        for (const cleanup::ActivityRow &entry : activity) {
            const QString key = kRuleActivityPrefix + entry.id.toString(QUuid::WithoutBraces);
            keys.append(key);
            lines.insert(key, &entry);
        }
    }
    // The factory answers activity keys from lines and every other key with makeRow.
    m_rows->sync(keys, [this, &lines](const QString &key) -> QWidget * {
        // An activity row is built with its final text, because showRules below updates only rule
        // rows.
        if (const cleanup::ActivityRow *line = lines.value(key)) {
            return kit::activityLine(line->time, line->message, nullptr);
        }
        return makeRow(key);
    });

    const bool locked = m_env.appLock.isLocked();
    // Runs after sync, so rule keys have rows by now. The qobject_cast skips any row that is not a
    // RuleRowView.
    const auto showRules = [&](const std::vector<RetentionRule> &rules, bool isPolicy) {
        for (const RetentionRule &rule : rules) {
            auto *row = qobject_cast<RuleRowView *>(m_rows->row(ruleKey(rule, isPolicy)));
            if (!row) {
                continue;
            }
            // A rule with no entry in ruleStatus is passed nullopt.
            const auto status = service.ruleStatus().constFind(rule.id);
            row->showRule(rule,
                          status == service.ruleStatus().constEnd()
                              ? std::nullopt
                              : std::optional<FolderRetentionService::RuleStatus>(*status),
                          locked);
        }
    };
    showRules(service.policyRules(), true);
    showRules(service.rules(), false);
}

QWidget *FolderCleanupView::makeRow(const QString &key)
{
    // Section keys are checked first. Activity keys never reach makeRow, so every other key is a
    // rule row.
    if (key == kRulePolicySection) {
        return kit::sectionHeader(QStringLiteral("Managed by Fleet Policy"), nullptr);
    }
    if (key == kRuleLocalSection) {
        return kit::sectionHeader(QStringLiteral("This Computer's Folders"), nullptr);
    }
    if (key == kRuleActivitySection) {
        return kit::sectionHeader(QStringLiteral("Recent Activity"), nullptr);
    }
    // Any key without the policy prefix becomes a local rule row.
    const bool isPolicy = key.startsWith(kPolicyRulePrefix);
    RuleRowActions actions;
    // The row's callbacks all lead back to this page, so the row holds the actions and the page
    // carries them out.
    actions.setEnabled = [this](const QUuid &id, bool on) { setRuleEnabled(id, on); };
    actions.open = [this](const RetentionRule &rule) { openInFileManager(rule); };
    actions.edit = [this](const RetentionRule &rule) { editRule(rule); };
    actions.menu = [this, isPolicy](QWidget *row, const RetentionRule &rule, const QPoint &at) {
        showMenu(row, rule, isPolicy, at);
    };
    auto *row = new RuleRowView(isPolicy, std::move(actions));
    row->setObjectName(key);
    return row;
}

void FolderCleanupView::showMenu(QWidget *row, const RetentionRule &rule, bool isPolicy, const QPoint &globalPosition)
{
    // Parented to the row and deleted on close, so each call makes a fresh menu that does not
    // outlive its use.
    auto *menu = new QMenu(row);
    menu->setObjectName(QStringLiteral("ruleMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool isLocked = m_env.appLock.isLocked();
    QAction *open =
        menu->addAction(QStringLiteral("Open in File Manager"), this, [this, rule] { openInFileManager(rule); });
    open->setEnabled(!rule.folderPath.isEmpty());
    // Policy rules get only the open action. Local rules also get edit and delete, which are
    // greyed out while locked.
    if (!isPolicy) {
        QAction *edit = menu->addAction(QStringLiteral("Edit…"), this, [this, rule] { editRule(rule); });
        edit->setEnabled(!isLocked);
        QAction *remove =
            menu->addAction(QStringLiteral("Delete Rule"), this, [this, id = rule.id] { deleteRule(id); });
        remove->setEnabled(!isLocked);
    }
    menu->popup(globalPosition);
}

void FolderCleanupView::sweepNow()
{
    // The service's sweeping and status signals update the page afterwards; nothing is redrawn
    // here.
    m_env.folderRetention.sweepAll();
}

void FolderCleanupView::addFolder()
{
    // Checked here as well, since the method is public and can be called without going through the
    // disabled buttons.
    if (m_env.appLock.isLocked()) {
        return;
    }
    // The chooser answers later, so the callback first checks that the page still exists.
    QPointer<FolderCleanupView> self(this);
    m_env.folderChooser.chooseFolderWithButton(this, cleanup::chooseFolderMessage, m_env.agent.paths.home,
                                               cleanup::watchFolderButton, [self](std::optional<QString> folder) {
                                                   // A cancelled choice (nullopt) and an empty path are
                                                   // both ignored.
                                                   if (!self || !folder || folder->isEmpty()) {
                                                       return;
                                                   }
                                                   FolderRetentionService &service = self->m_env.folderRetention;
                                                   // When validateFolder returns a refusal, it is shown
                                                   // as a warning and no rule is created.
                                                   if (const auto refusal = service.validateFolder(*folder)) {
                                                       self->m_env.prompter.inform(self, cleanup::refusedFolderTitle,
                                                                                   *refusal,
                                                                                   kit::AlertRequest::Style::warning);
                                                       return;
                                                   }
                                                   const RetentionRule rule = cleanup::newRuleForFolder(*folder);
                                                   // The rule is saved before the editor opens, so
                                                   // cancelling the editor still leaves the new rule in
                                                   // the list, in preview mode.
                                                   if (!service.upsertRule(rule)) {
                                                       self->reportNotSaved();
                                                       return;
                                                   }
                                                   // Opens the editor on the saved rule so its defaults
                                                   // can be adjusted.
                                                   self->editRule(rule);
                                               });
}

void FolderCleanupView::setRuleEnabled(const QUuid &id, bool enabled)
{
    FolderRetentionService &service = m_env.folderRetention;
    // Works on a copy of the local rules only. An id from the policy list is not found there, and
    // the call does nothing.
    std::vector<RetentionRule> rules = service.rules();
    const auto it = std::find_if(rules.begin(), rules.end(), [&id](const RetentionRule &r) { return r.id == id; });
    if (it == rules.end()) {
        return;
    }
    it->enabled = enabled;
    // The new list is put in place before saving, so the change shows even when saveRules fails;
    // the failure is then reported.
    service.setRules(std::move(rules));
    if (!service.saveRules()) {
        reportNotSaved();
    }
}

void FolderCleanupView::deleteRule(const QUuid &id)
{
    // A false result from the service is reported as not saved.
    if (!m_env.folderRetention.deleteRule(id)) {
        reportNotSaved();
    }
}

void FolderCleanupView::editRule(const RetentionRule &rule)
{
    QPointer<FolderCleanupView> self(this);
    // The sheet may call this later, so the closure checks that the page is still alive before
    // reaching its environment.
    auto chooser = [self](QWidget *parent, std::function<void(std::optional<QString>)> onChosen) {
        if (self) {
            self->m_env.folderChooser.chooseFolderWithButton(parent, cleanup::chooseFolderMessage,
                                                             self->m_env.agent.paths.home, cleanup::watchFolderButton,
                                                             std::move(onChosen));
        }
    };
    auto *sheet = new RetentionRuleEditor(m_env.folderRetention, *m_env.agent.clock, rule, chooser, this);
    // m_editor is a QPointer, so it turns null when the sheet is destroyed, and editor() then
    // returns null.
    kit::presentSheet(this, sheet, m_editor, m_editorShown);
}

void FolderCleanupView::openInFileManager(const RetentionRule &rule)
{
    // When folderToOpen returns nothing, no file manager is opened.
    if (const auto folder = kit::folderToOpen(rule.folderPath)) {
        m_env.fileOpener.showInFileManager(*folder);
    }
}

void FolderCleanupView::reportNotSaved()
{
    m_env.prompter.inform(this, cleanup::notSavedTitle, cleanup::notSavedMessage, kit::AlertRequest::Style::warning);
}

} // namespace vigilex
