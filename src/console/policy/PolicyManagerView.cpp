/*
 * Builds the policy manager page as a splitter. The left pane holds the policy list, and the right
 * side is a stack that shows either an empty state or a PolicyEditorView for the selected policy.
 * The view owns a PolicyManagerModel and follows two of its signals: stateChanged refreshes the
 * lock bar, status, buttons and list selection in updateState, and selectedPolicyReplaced destroys
 * and recreates the editor in rebuildEditor. A selection the user makes in the list reaches the
 * model through selectionFromView. updateState pushes the model's selection back into the list
 * with the selection signals blocked, so the two never loop. Edits in the editor reach the model
 * through a callback that first checks the model still exists.
 */
#include "console/policy/PolicyManagerView.h"

#include "agent/AgentContext.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/EmptyStateView.h"
#include "console/kit/Palette.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/policy/PolicyEditorView.h"
#include "console/policy/PolicyManagerModel.h"
#include "console/roster/MachineRosterProvider.h"
#include "core/AppLock.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {
namespace {

// Vertical padding above and below a row's contents; sizeHint and paint both use it, so the size
// and the drawing agree.
constexpr int kPolicyRowPadding = 6;
// Horizontal inset of a row's contents from both edges.
constexpr int kPolicyRowSide = 10;

// A policy row: its name, and below it the number of assigned machines and of keep-alive rules.
class PolicyRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont nameFont() { return kit::textFont(kit::TextStyle::body, QFont::Medium); }
    static QFont captionFont() { return kit::textFont(kit::TextStyle::caption); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height is the name line, a 4-pixel gap, and a caption line tall enough for either
        // the caption text or the symbol, whichever is taller.
        const int height = QFontMetrics(nameFont()).height() + 4 +
                           std::max(QFontMetrics(captionFont()).height(), kit::symbolPixelSize(10));
        // The width follows the view; because the list uses uniform item sizes, this hint sets the
        // height of every row.
        return {option.rect.width(), height + 2 * kPolicyRowPadding};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy with its text cleared lets the style draw the selection and hover background
        // without the default label, which paint draws itself.
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        const QWidget *widget = option.widget;
        widget->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row both lines use the highlighted text color, so the caption stays
        // readable on the highlight.
        const QColor secondary = selected ? primary : kit::color(kit::Foreground::secondary);
        // save and restore keep the font and pen changes from leaking into other rows drawn with
        // the same painter.
        painter->save();
        const QRect area = option.rect.adjusted(kPolicyRowSide, kPolicyRowPadding, -kPolicyRowSide, -kPolicyRowPadding);
        const QFontMetrics nameMetrics(nameFont());
        painter->setFont(nameFont());
        painter->setPen(primary);
        // The name is elided on the right, so a long name ends in an ellipsis within the row
        // width.
        painter->drawText(
            QRect(area.left(), area.top(), area.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data(PolicyListModel::NameRole).toString(), Qt::ElideRight, area.width()));
        const QFontMetrics caption(captionFont());
        const int side = kit::symbolPixelSize(10);
        const int top = area.top() + nameMetrics.height() + 4;
        const int height = std::max(caption.height(), side);
        int x = area.left();
        painter->setFont(captionFont());
        painter->setPen(secondary);
        // Draws a symbol and then its count, moving x past both: 3 pixels between symbol and
        // number, and 8 before the next item. For example, a count of 12 moves x by side + 3 + the
        // width of "12" + 8.
        const auto item = [&](const QString &symbol, int count) {
            // The device pixel ratio is passed so the symbol image is rendered at the screen's
            // density.
            const QImage image = kit::renderSymbol(symbol, secondary, side, painter->device()->devicePixelRatioF());
            // Centers the symbol vertically within the caption line.
            painter->drawImage(QRectF(x, top + (height - side) / 2.0, side, side), image);
            x += side + 3;
            const QString text = QString::number(count);
            painter->drawText(QRect(x, top, caption.horizontalAdvance(text) + 1, height), Qt::AlignVCenter, text);
            x += caption.horizontalAdvance(text) + 8;
        };
        item(QStringLiteral("desktopcomputer"), index.data(PolicyListModel::MachineCountRole).toInt());
        item(QStringLiteral("arrow.clockwise"), index.data(PolicyListModel::KeepAliveCountRole).toInt());
        painter->restore();
    }
};

// Each caption button on this page gets a symbol icon and its title as accessible name; the unlock
// button replaces that name afterwards.
QPushButton *policyCaptionButton(const QString &title, const QString &symbol, const QString &name, QWidget *parent)
{
    QPushButton *button = kit::captionButton(title, name, parent);
    button->setIcon(kit::symbolIcon(symbol));
    button->setAccessibleName(title);
    return button;
}

// "Unlock Policies": asks for the policy password; stays open on a wrong one.
class PolicyUnlockSheet : public QDialog
{
public:
    // The confirm callback holds the lock by reference, so the lock must outlive the sheet; here
    // it is the environment's app lock.
    PolicyUnlockSheet(AppLock &lock, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("policyUnlockSheet"));
        setWindowTitle(QStringLiteral("Unlock Policies"));
        setAccessibleName(QStringLiteral("Unlock Policies"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 18, 20, 16);
        layout->setSpacing(10);
        layout->addWidget(kit::sheetTitle(QStringLiteral("Unlock Policies"), this));
        auto *message =
            new QLabel(QStringLiteral("Enter the policy password to create, edit, or delete policies."), this);
        message->setObjectName(QStringLiteral("unlockMessage"));
        // Plain text format shows the message as written, without interpreting any markup.
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        layout->addWidget(message);
        auto *password = new QLineEdit(this);
        password->setObjectName(QStringLiteral("policyPassword"));
        password->setEchoMode(QLineEdit::Password);
        password->setPlaceholderText(QStringLiteral("Password"));
        password->setAccessibleName(QStringLiteral("Password"));
        password->setMinimumWidth(260);
        layout->addWidget(password);
        auto *error = new QLabel(this);
        error->setObjectName(QStringLiteral("unlockError"));
        error->setTextFormat(Qt::PlainText);
        kit::styleLabel(error, kit::TextStyle::caption, kit::color(kit::SystemColor::red));
        error->hide();
        layout->addWidget(error);
        const kit::SheetButtons row =
            kit::addSheetButtons(layout, this, QStringLiteral("Unlock"), QStringLiteral("unlockButton"), 8);
        // Returns whether the password unlocked the policy scope. A wrong password reveals the
        // error label, with the same text each time.
        kit::connectSheetButtons(this, row.cancel, row.confirm, [&lock, password, error] {
            if (lock.unlock(AppLock::LockScope::policy, password->text())) {
                return true;
            }
            error->setText(QStringLiteral("Incorrect password."));
            error->show();
            return false;
        });
    }
};

} // namespace

// The model is parented to the view, so it is destroyed with the view; its clock, engine and lock
// come from the environment.
PolicyManagerView::PolicyManagerView(const ViewEnvironment &environment, bool showsDoneButton, QWidget *parent)
    : view::Page(environment, parent),
      m_model(new PolicyManagerModel(*environment.agent.clock, environment.policyEngine, environment.appLock, this))
{
    setObjectName(QStringLiteral("PolicyManagerView"));
    setAccessibleName(QStringLiteral("Policy Manager"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("policySplitter"));
    // Panes that cannot collapse keep the list from being dragged away entirely; its width stays
    // between the 180 and 280 set below.
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter);

    QWidget *left = buildListPane(showsDoneButton);
    left->setMinimumWidth(180);
    left->setMaximumWidth(280);
    splitter->addWidget(left);

    m_detail = new QStackedWidget(splitter);
    m_detail->setObjectName(QStringLiteral("policyDetail"));
    m_empty = new kit::EmptyStateView(policytexts::noSelectionTitle, policytexts::noSelectionSymbol,
                                      policytexts::noSelectionMessage, m_detail);
    m_empty->setObjectName(QStringLiteral("noPolicySelected"));
    m_empty->setAccessibleName(policytexts::noSelectionTitle);
    m_detail->addWidget(m_empty);
    splitter->addWidget(m_detail);
    // Only the detail pane grows when the window widens, while the list keeps its width.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});

    // Row changes in the list model also refresh the state, because the delete button and the list
    // selection depend on which rows exist.
    connect(m_model, &PolicyManagerModel::stateChanged, this, &PolicyManagerView::updateState);
    connect(m_model, &PolicyManagerModel::selectedPolicyReplaced, this, &PolicyManagerView::rebuildEditor);
    connect(&m_model->list(), &QAbstractItemModel::modelReset, this, &PolicyManagerView::updateState);
    connect(&m_model->list(), &QAbstractItemModel::rowsInserted, this, &PolicyManagerView::updateState);
    connect(&m_model->list(), &QAbstractItemModel::rowsRemoved, this, &PolicyManagerView::updateState);
    // Machines that join the fleet while a policy is open are offered at once.
    connect(&environment.roster, &MachineRosterProvider::machinesChanged, this, [this] {
        // Only an open editor needs this; a new editor reads the roster itself in rebuildEditor.
        if (m_editor) {
            m_editor->setKnownMachines(this->environment().roster.machines());
        }
    });
    // Only a selection the user makes counts (focus alone moves the current row without selecting it).
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PolicyManagerView::selectionFromView);
    // Both run once here so the page matches the model before any signal arrives.
    updateState();
    rebuildEditor();
    watch(m_model);
}

QWidget *PolicyManagerView::buildListPane(bool showsDoneButton)
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("policyListPane"));
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The lock bar holds the notice and the unlock button; updateState shows it only while changes
    // are refused.
    m_lockBar = new QWidget(pane);
    m_lockBar->setObjectName(QStringLiteral("policyLockBar"));
    auto *lockLayout = new QVBoxLayout(m_lockBar);
    lockLayout->setContentsMargins(12, 10, 12, 10);
    lockLayout->setSpacing(6);
    m_lockNotice = new QLabel(m_lockBar);
    m_lockNotice->setObjectName(QStringLiteral("policyLockNotice"));
    m_lockNotice->setTextFormat(Qt::PlainText);
    m_lockNotice->setWordWrap(true);
    kit::styleLabel(m_lockNotice, kit::TextStyle::caption, kit::Foreground::secondary);
    lockLayout->addWidget(m_lockNotice);
    m_unlock = policyCaptionButton(QStringLiteral("Unlock…"), QStringLiteral("lock.fill"),
                                   QStringLiteral("unlockPolicies"), m_lockBar);
    m_unlock->setAccessibleName(QStringLiteral("Unlock Policies"));
    lockLayout->addWidget(m_unlock, 0, Qt::AlignLeft);
    layout->addWidget(m_lockBar);
    connect(m_unlock, &QPushButton::clicked, this, &PolicyManagerView::openUnlockSheet);

    m_list = new QListView(pane);
    m_list->setObjectName(QStringLiteral("policyList"));
    m_list->setAccessibleName(QStringLiteral("Policies"));
    m_list->setModel(&m_model->list());
    m_list->setItemDelegate(new PolicyRowDelegate(m_list));
    // Single selection matches the model, which holds one selected id, and deleteSelected removes
    // one row.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // No trigger opens an inline editor on a row.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);
    // The filter catches Delete and Backspace on the list; see eventFilter.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    auto *bar = new QWidget(pane);
    bar->setObjectName(QStringLiteral("policyBar"));
    bar->setAutoFillBackground(true);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(12, 12, 12, 12);
    barLayout->setSpacing(6);
    m_busy = new kit::BusyIndicator(16, bar);
    m_busy->setObjectName(QStringLiteral("deployProgress"));
    m_busy->setAccessibleName(QStringLiteral("Deploying"));
    barLayout->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("syncStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setFont(kit::textFont(kit::TextStyle::caption2));
    // Word wrap with a cap of two caption lines keeps a long status message from growing the bar
    // further.
    m_status->setMaximumHeight(2 * QFontMetrics(m_status->font()).lineSpacing() + 2);
    barLayout->addWidget(m_status);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    if (showsDoneButton) {
        auto *done = new QPushButton(QStringLiteral("Done"), bar);
        done->setObjectName(QStringLiteral("doneButton"));
        done->setAccessibleName(QStringLiteral("Done"));
        done->setDefault(true);
        row->addWidget(done);
        connect(done, &QPushButton::clicked, this, &PolicyManagerView::doneRequested);
    }
    row->addStretch(1);
    m_delete = kit::plainSymbolButton(QString(), QStringLiteral("trash"), kit::color(kit::Foreground::secondary),
                                      QStringLiteral("deletePolicy"), bar);
    m_delete->setToolTip(QStringLiteral("Delete Policy"));
    m_delete->setAccessibleName(QStringLiteral("Delete Policy"));
    row->addWidget(m_delete);
    m_new = policyCaptionButton(QStringLiteral("New Policy"), QStringLiteral("plus"), QStringLiteral("newPolicy"), bar);
    row->addWidget(m_new);
    m_deploy = policyCaptionButton(QStringLiteral("Deploy"), QStringLiteral("icloud.and.arrow.up"),
                                   QStringLiteral("deployPolicies"), bar);
    row->addWidget(m_deploy);
    barLayout->addLayout(row);
    layout->addWidget(bar);

    // addPolicy and deployPolicies check the lock and the syncing flag themselves, so they refuse
    // a click even if the button state lags behind.
    connect(m_new, &QPushButton::clicked, m_model, &PolicyManagerModel::addPolicy);
    connect(m_deploy, &QPushButton::clicked, m_model, &PolicyManagerModel::deployPolicies);
    connect(m_delete, &QToolButton::clicked, this, &PolicyManagerView::deleteSelected);
    return pane;
}

bool PolicyManagerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both keys delete the selected policy; returning true consumes them, so the list does not
        // handle them as well.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            deleteSelected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PolicyManagerView::deleteSelected()
{
    const DevicePolicy *policy = m_model->selectedPolicy();
    // Repeats the model's lock check early so the row lookup is skipped.
    if (!policy || m_model->isReadOnly()) {
        return;
    }
    const int row = m_model->rowOf(policy->id);
    if (row >= 0) {
        // A single row is passed; the model still sorts, deduplicates and range-checks it.
        m_model->deleteRows({row});
    }
}

void PolicyManagerView::openUnlockSheet()
{
    // A fresh sheet is built on each click, parented to this view.
    kit::openSheet(new PolicyUnlockSheet(environment().appLock, this));
}

void PolicyManagerView::selectionFromView()
{
    // With single selection at most one index is selected. An empty selection leaves the model's
    // selection as it is, so clearing the list does not deselect the policy.
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        // select ignores the current id, so clicking the open policy again does not rebuild its
        // editor.
        m_model->select(selected.first().data(PolicyListModel::IdRole).toUuid());
    }
}

void PolicyManagerView::updateState()
{
    const bool readOnly = m_model->isReadOnly();
    m_lockBar->setVisible(readOnly);
    m_lockNotice->setText(m_model->lockNotice());
    // The unlock button serves only the policy lock; while the whole console is locked it stays
    // hidden and only the notice shows.
    m_unlock->setVisible(m_model->policyLockHolds() && !environment().appLock.isLocked());

    m_busy->setVisible(m_model->isSyncing());
    const std::optional<QString> &status = m_model->syncStatus();
    m_status->setVisible(status.has_value());
    // value_or covers the case with no status, in which the label is also hidden.
    m_status->setText(status.value_or(QString()));
    m_status->setAccessibleName(status.value_or(QString()));
    // An error status is shown in orange and any other status in green.
    kit::setForegroundColor(m_status,
                            kit::color(m_model->syncIsError() ? kit::SystemColor::orange : kit::SystemColor::green));
    m_new->setEnabled(!readOnly);
    m_deploy->setEnabled(m_model->canDeploy());
    // Delete needs a selected id that still resolves to a policy in the list.
    m_delete->setEnabled(!readOnly && m_model->selectedPolicy() != nullptr);
    if (m_editor) {
        m_editor->setEnabled(!readOnly);
    }

    // The list's selection follows the model's.
    const int row = m_model->selectedPolicyId() ? m_model->rowOf(*m_model->selectedPolicyId()) : -1;
    const QModelIndex wanted = row >= 0 ? m_model->list().index(row) : QModelIndex();
    // The selection is touched only when the current index or its selected state disagrees with
    // the model. For example, after a reset the list has no current index while the model still
    // selects row 0.
    if (m_list->selectionModel()->currentIndex() != wanted ||
        (wanted.isValid() && !m_list->selectionModel()->isSelected(wanted))) {
        // Blocking the selection model's signals keeps selectionFromView from firing and calling
        // select again while the list follows the model.
        const QSignalBlocker block(m_list->selectionModel());
        if (wanted.isValid()) {
            m_list->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
        } else {
            m_list->selectionModel()->clear();
        }
        // With the signals blocked the view is not told of the new selection, so its viewport is
        // repainted explicitly.
        m_list->viewport()->update();
    }
}

void PolicyManagerView::rebuildEditor()
{
    if (m_editor) {
        m_detail->removeWidget(m_editor);
        // deleteLater defers destruction to the event loop, so an editor whose own activity led
        // here is not destroyed in the middle of a call.
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    const DevicePolicy *policy = m_model->selectedPolicy();
    if (!policy) {
        m_detail->setCurrentWidget(m_empty);
        updateState();
        return;
    }
    // The save callback holds a QPointer, so an edit that arrives after the model is gone is
    // dropped.
    const QPointer model(m_model);
    // The editor starts from the selected policy and the current roster, and reports each edit
    // through the callback to savePolicyEdits.
    PolicyEditorInputs inputs{*policy, environment().roster.machines(), [model](const DevicePolicy &edited) {
                                  if (model) {
                                      model->savePolicyEdits(edited);
                                  }
                              }};
    m_editor = new PolicyEditorView(PolicyEditorTools::of(environment()), std::move(inputs), m_detail);
    m_detail->addWidget(m_editor);
    m_detail->setCurrentWidget(m_editor);
    // updateState then applies the read-only state to the new editor.
    updateState();
}

} // namespace vigilex
