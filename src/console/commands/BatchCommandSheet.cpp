/*
 * Builds the batch command dialog and binds it to its BatchCommandModel in both directions. User
 * actions go from the widgets to the model: the list view's selection through selectionToModel,
 * the command rows through the button group, and the bundle field through textChanged. Every
 * changed() signal, and every insert or reset in the results model, runs update(), which pulls the
 * whole state back into the widgets. Send fixes the request at the moment of the press and either
 * sends it or, for a computer restart, asks through the prompter first.
 */
#include "console/commands/BatchCommandSheet.h"

#include "console/commands/BatchCommandModel.h"
#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/Prompter.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// A column's heading: the subheadline style, medium weight.
QLabel *asSubheadline(QLabel *label)
{
    label->setFont(kit::textFont(kit::TextStyle::subheadline, QFont::Medium));
    return label;
}

// A small button of the sheet: caption font, never the default button.
QPushButton *asSmall(QPushButton *button)
{
    button->setFont(kit::textFont(kit::TextStyle::caption));
    // Leaves Return to the Done button rather than to whichever small button has focus.
    button->setAutoDefault(false);
    return button;
}

// A command's row: a click anywhere on it chooses the command, not only on its mark and label.
class CommandRow final : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    // The base class reacts only on the indicator and the text; using the whole rectangle makes
    // any point of the row a hit.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace

BatchCommandSheet::BatchCommandSheet(BatchCommandModel *model, kit::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    // The sheet becomes the model's parent, so destroying the sheet destroys the model. A running
    // batch then sees a null pointer and stops writing results.
    m_model->setParent(this);
    setObjectName(QStringLiteral("batchCommandSheet"));
    setWindowTitle(QStringLiteral("Batch Commands"));
    setAccessibleName(QStringLiteral("Batch Commands"));
    resize(550, 450);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header: title, space, Done (Return).
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(QStringLiteral("Batch Commands"), this);
    title->setObjectName(QStringLiteral("batchSheetTitle"));
    kit::styleLabel(title, kit::TextStyle::headline);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("batchDoneButton"));
    done->setAccessibleName(QStringLiteral("Done"));
    // Return presses Done from anywhere in the sheet, since the other buttons have auto-default
    // turned off.
    done->setDefault(true);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(done);
    layout->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);
    // A stretch of 1 gives the columns all the height left under the header.
    layout->addLayout(columns, 1);

    // The machines.
    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    left->addWidget(asSubheadline(kit::textLabel(QStringLiteral("Select Machines"), kit::TextStyle::subheadline,
                                                 kit::Foreground::primary, QStringLiteral("machinesHeading"), this)));
    auto *allNone = new QHBoxLayout;
    allNone->setSpacing(8);
    QPushButton *all = asSmall(kit::actionButton(QStringLiteral("All"), QStringLiteral("batchSelectAll"), this));
    QPushButton *none = asSmall(kit::actionButton(QStringLiteral("None"), QStringLiteral("batchSelectNone"), this));
    allNone->addWidget(all);
    allNone->addWidget(none);
    allNone->addStretch(1);
    left->addLayout(allNone);
    m_machineList = new QListView(this);
    m_machineList->setObjectName(QStringLiteral("batchMachineList"));
    m_machineList->setAccessibleName(QStringLiteral("Machines"));
    m_machineList->setModel(m_model->machinesModel());
    // Extended selection lets Shift and Ctrl clicks pick ranges and several separate machines.
    m_machineList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_machineList->setUniformItemSizes(true);
    m_machineList->setAlternatingRowColors(false);
    m_machineList->setFont(kit::textFont(kit::TextStyle::callout));
    m_machineList->setMinimumWidth(200);
    left->addWidget(m_machineList, 1);
    // Both columns get a stretch of 1, so they share the width beyond their minimums equally.
    columns->addLayout(left, 1);

    // The command, its bundle identifier, the results and the send button.
    auto *rightColumn = new QWidget(this);
    rightColumn->setMinimumWidth(250);
    auto *right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(12);
    right->addWidget(
        asSubheadline(kit::textLabel(QStringLiteral("Command"), kit::TextStyle::subheadline, kit::Foreground::primary,
                                     QStringLiteral("commandHeading"), rightColumn)));
    // The group is exclusive by default, so checking one row unchecks the one before.
    m_commands = new QButtonGroup(this);
    auto *commandRows = new QVBoxLayout;
    commandRows->setSpacing(8);
    for (const BatchCommand &command : batchCommands()) {
        auto *row = new CommandRow(command.label, rightColumn);
        row->setObjectName(QStringLiteral("batchCommand_") + command.key);
        row->setAccessibleName(command.label);
        row->setIcon(kit::symbolIcon(command.symbol));
        row->setFont(kit::textFont(kit::TextStyle::callout));
        // The key travels on the button as a property; both the toggled handler and update()
        // compare it with the model's command.
        row->setProperty("commandKey", command.key);
        m_commands->addButton(row);
        commandRows->addWidget(row);
    }
    right->addLayout(commandRows);
    m_bundleId = new QLineEdit(rightColumn);
    m_bundleId->setObjectName(QStringLiteral("batchBundleIdField"));
    m_bundleId->setAccessibleName(QStringLiteral("Bundle ID"));
    m_bundleId->setPlaceholderText(QStringLiteral("Bundle ID (e.g. com.morvane.Tamsel)"));
    m_bundleId->setFont(kit::textFont(kit::TextStyle::caption));
    right->addWidget(m_bundleId);
    right->addStretch(1);

    m_results = new QWidget(rightColumn);
    m_results->setObjectName(QStringLiteral("batchResults"));
    auto *results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(4);
    auto *resultsTitle = new QLabel(QStringLiteral("Results"), m_results);
    resultsTitle->setFont(kit::textFont(kit::TextStyle::caption, QFont::Bold));
    results->addWidget(resultsTitle);
    m_resultList = new QListView(m_results);
    m_resultList->setObjectName(QStringLiteral("batchResultList"));
    m_resultList->setAccessibleName(QStringLiteral("Results"));
    m_resultList->setModel(m_model->resultsModel());
    m_resultList->setFont(kit::textFont(kit::TextStyle::caption2));
    m_resultList->setSelectionMode(QAbstractItemView::NoSelection);
    m_resultList->setFrameShape(QFrame::NoFrame);
    m_resultList->setUniformItemSizes(true);
    // Caps the results block at 100 pixels high, counting the title and the spacing of 4; longer
    // batches scroll inside the list.
    m_resultList->setMaximumHeight(100 - resultsTitle->sizeHint().height() - 4);
    // The list paints no background of its own, so its rows sit on the sheet's colour.
    m_resultList->viewport()->setAutoFillBackground(false);
    results->addWidget(m_resultList);
    right->addWidget(m_results);

    auto *sendRow = new QHBoxLayout;
    sendRow->setSpacing(6);
    m_busy = new kit::BusyIndicator(14, rightColumn);
    m_busy->setObjectName(QStringLiteral("batchSendingIndicator"));
    m_send = new QPushButton(rightColumn);
    m_send->setObjectName(QStringLiteral("batchSendButton"));
    // Not auto-default, so Return never sends a batch by accident.
    m_send->setAutoDefault(false);
    kit::makeProminent(m_send);
    sendRow->addWidget(m_busy);
    sendRow->addWidget(m_send, 1);
    right->addLayout(sendRow);
    columns->addWidget(rightColumn, 1);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // All and None act on the view's selection, not on the model; the selectionChanged connection
    // below carries the result into the model, as it does for any click.
    connect(all, &QPushButton::clicked, m_machineList, &QListView::selectAll);
    connect(none, &QPushButton::clicked, m_machineList, &QListView::clearSelection);
    connect(m_machineList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BatchCommandSheet::selectionToModel);
    // Toggled, not clicked: a screen reader's toggle action chooses a command too.
    connect(m_commands, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *button, bool checked) {
        // Checking a row also unchecks the previous one, which toggles with checked false; only
        // the newly checked row sets the command.
        if (checked) {
            m_model->setCommand(button->property("commandKey").toString());
        }
    });
    // Each keystroke reaches the model untrimmed; trimming happens only in canSend() and
    // request().
    connect(m_bundleId, &QLineEdit::textChanged, m_model, &BatchCommandModel::setBundleId);
    connect(m_send, &QPushButton::clicked, this, &BatchCommandSheet::sendPressed);
    connect(m_model, &BatchCommandModel::changed, this, &BatchCommandSheet::update);
    // New result lines, and the reset at the start of a batch, change whether the results are
    // visible without any changed() signal, so they call update() too.
    connect(m_model->resultsModel(), &QAbstractItemModel::rowsInserted, this, &BatchCommandSheet::update);
    connect(m_model->resultsModel(), &QAbstractItemModel::modelReset, this, &BatchCommandSheet::update);
    // Brings the widgets in line with the starting state before the sheet is shown: the restart
    // row is checked and the Send label counts an empty selection.
    update();
}

BatchCommandSheet::~BatchCommandSheet() = default;

void BatchCommandSheet::selectionToModel()
{
    QSet<QString> serials;
    // One index per selected row of this single-column list; each row's serial, not its name, goes
    // to the model.
    const QModelIndexList rows = m_machineList->selectionModel()->selectedRows();
    serials.reserve(rows.size());
    for (const QModelIndex &row : rows) {
        serials.insert(row.data(BatchMachineListModel::SerialRole).toString());
    }
    // Rows that share a serial collapse here into one entry of the set.
    m_model->setSelectedSerials(std::move(serials));
}

void BatchCommandSheet::update()
{
    for (QAbstractButton *button : m_commands->buttons()) {
        const bool chosen = button->property("commandKey").toString() == m_model->command();
        // Only rows whose state differs are touched. Checking the new row fires buttonToggled,
        // which hands the model the command it already has, and the model returns early.
        if (button->isChecked() != chosen) {
            button->setChecked(chosen);
        }
    }
    m_bundleId->setVisible(m_model->showsBundleIdField());
    // Writing the same text again would move the cursor to the end while the user types; comparing
    // first leaves the field alone when it already matches.
    if (m_bundleId->text() != m_model->bundleId()) {
        m_bundleId->setText(m_model->bundleId());
    }
    // The results block appears with the first result line and hides when a new batch clears the
    // list.
    m_results->setVisible(m_model->resultsModel()->rowCount() > 0);
    m_send->setText(m_model->sendButtonText());
    m_send->setAccessibleName(m_model->sendButtonText());
    // Both canSend() and the busy indicator follow the sending flag, so Send stays disabled for
    // the whole batch.
    m_send->setEnabled(m_model->canSend());
    m_busy->setVisible(m_model->isSending());
}

void BatchCommandSheet::sendPressed()
{
    // Keeps a click from getting past canSend() even when the button's enabled state has not
    // caught up.
    if (!m_model->canSend()) {
        return;
    }
    // The batch is fixed here: a command chosen while it is sent changes nothing in it.
    BatchRequest request = m_model->request();
    if (!BatchCommandModel::needsConfirmation(request)) {
        m_model->send(std::move(request));
        return;
    }
    // The sheet, and the model with it, may be destroyed while the question is open; the pointer
    // then turns null and the confirmed action sends nothing.
    const QPointer<BatchCommandModel> model(m_model);
    // The count comes from the targets, so a serial shown twice counts once: three distinct
    // machines read "Restart 3 machines?".
    const qsizetype count = qsizetype(request.targets.size());
    m_prompter.confirm(
        this, restartQuestion(count),
        QStringLiteral("The chosen machines restart as soon as they receive the command."), QStringLiteral("Restart"),
        [model, request = std::move(request)]() mutable {
            if (model) {
                model->send(std::move(request));
            }
        },
        kit::AlertRequest::Style::warning);
}

} // namespace vigilex
