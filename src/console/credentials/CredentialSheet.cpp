/*
 * Builds and runs the credential sheet, a modal form whose widgets only mirror a
 * CredentialSheetModel that holds every value and rule. Each edit goes from a field's textChanged
 * handler into the model, then back out through the refresh methods, which read the model to set
 * the location message, the button states and the test status. Switching tabs reloads both fields
 * from the model under the m_loadingFields guard. A Test press snapshots the selected tab into a
 * request, runs it through the manager as a coroutine and writes the outcome back to that tab;
 * Save builds the set from the model and passes it to the save action.
 */
#include "console/credentials/CredentialSheet.h"

#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vigilex {

namespace {
constexpr int kCredentialSheetWidth = 480;
constexpr int kFieldWidth = 220;

// Form labels share one width so the name and the pipeline fields line up.
QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    const QFontMetrics metrics(label->font());
    // The width is the widest of the three titles in this label's font plus 4 pixels, whatever
    // `text` is. Every label made here therefore gets the same width, and the fields start at one
    // x position across both forms.
    int width = 0;
    for (const char *title : {"Name:", "Account:", "Location:"}) {
        width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(title)));
    }
    label->setFixedWidth(width + 4);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

CredentialSheet::CredentialSheet(std::optional<morvane::CredentialSet> existing, morvane::CredentialManager &manager,
                                 SaveAction onSave, QWidget *parent)
    : QDialog(parent), m_model(std::move(existing)), m_manager(&manager), m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("CredentialSheet"));
    setWindowTitle(m_model.title());
    setFixedWidth(kCredentialSheetWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    // 1. Title.
    layout->addWidget(kit::sheetTitle(m_model.title(), this));

    // 2. Name.
    auto *nameForm = new QFormLayout();
    nameForm->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    nameForm->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_name = kit::textField(QString(), QStringLiteral("e.g. Winter Gala 2026"), QStringLiteral("nameField"),
                            kFieldWidth, this);
    // Filled from the model before the textChanged connection below exists, so loading an edited
    // set's name does not run the handler.
    m_name->setText(m_model.name());
    m_name->setAccessibleName(QStringLiteral("Name"));
    nameForm->addRow(formLabel(QStringLiteral("Name:"), this), m_name);
    layout->addLayout(nameForm);

    // 3. Pipeline picker.
    QStringList titles;
    for (const auto &tab : CredentialSheetModel::tabs()) {
        titles << tab.title;
    }
    // Segment order follows tabs(), so a segment index is the model's tab number.
    m_picker = new kit::SegmentedControl(titles, this);
    m_picker->setObjectName(QStringLiteral("pipelinePicker"));
    layout->addWidget(m_picker, 0, Qt::AlignLeft);

    // 4. The selected tab's fields, check and test.
    auto *fields = new QFormLayout();
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_account = kit::textField(QString(), QStringLiteral("photographer account"), QStringLiteral("accountField"),
                               kFieldWidth, this);
    m_account->setAccessibleName(QStringLiteral("Account"));
    fields->addRow(formLabel(QStringLiteral("Account:"), this), m_account);
    auto *locationRow = new QHBoxLayout();
    locationRow->setSpacing(8);
    m_location =
        kit::textField(QString(), QStringLiteral("8-char code"), QStringLiteral("locationField"), kFieldWidth, this);
    m_location->setAccessibleName(QStringLiteral("Location"));
    m_locationMessage = new QLabel(this);
    m_locationMessage->setObjectName(QStringLiteral("locationMessage"));
    m_locationMessage->setTextFormat(Qt::PlainText);
    // Beside a 220-wide field in a 480-wide sheet a long message takes a second line rather than overlap.
    m_locationMessage->setWordWrap(true);
    kit::styleLabel(m_locationMessage, kit::TextStyle::caption2, kit::color(kit::SystemColor::red));
    locationRow->addWidget(m_location);
    locationRow->addWidget(m_locationMessage, 1);
    fields->addRow(formLabel(QStringLiteral("Location:"), this), locationRow);
    layout->addLayout(fields);

    auto *testRow = new QHBoxLayout();
    testRow->setSpacing(8);
    m_testButton = new QPushButton(QStringLiteral("Test"), this);
    m_testButton->setObjectName(QStringLiteral("testButton"));
    // Stops Test from becoming the dialog's default button when it gets focus, so Return does not
    // start a test.
    m_testButton->setAutoDefault(false);
    m_testProgress = new QProgressBar(this);
    m_testProgress->setObjectName(QStringLiteral("testProgress"));
    // A 0..0 range makes the bar an indeterminate busy indicator; refreshTestStatus shows it only
    // while the selected tab is testing.
    m_testProgress->setRange(0, 0);
    m_testProgress->setTextVisible(false);
    m_testProgress->setFixedSize(48, 8);
    m_testSymbol = new kit::SymbolLabel(QString(), QColor(), kit::designPointSize(kit::TextStyle::caption), this);
    m_testSymbol->setObjectName(QStringLiteral("testStatusSymbol"));
    m_testLabel = new QLabel(this);
    m_testLabel->setObjectName(QStringLiteral("testStatusLabel"));
    m_testLabel->setTextFormat(Qt::PlainText);
    m_testLabel->setWordWrap(true);
    m_testLabel->setFont(kit::textFont(kit::TextStyle::caption));
    testRow->addWidget(m_testButton);
    testRow->addWidget(m_testProgress, 0, Qt::AlignVCenter);
    testRow->addWidget(m_testSymbol, 0, Qt::AlignVCenter);
    testRow->addWidget(m_testLabel, 1, Qt::AlignVCenter);
    testRow->addStretch(0);
    layout->addLayout(testRow);

    // 5. Divider.
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    // 6. Cancel and Save.
    const kit::SheetButtons buttons =
        kit::addSheetButtons(layout, this, QStringLiteral("Save"), QStringLiteral("saveButton"), layout->spacing() / 2);
    m_saveButton = buttons.confirm;
    kit::makeProminent(m_saveButton);

    // The name is written straight to the model with no loading guard, because only tab switches
    // reload fields and they never touch the name.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model.setName(text);
        refreshButtons();
    });
    connect(m_picker, &kit::SegmentedControl::currentIndexChanged, this, [this](int index) {
        m_model.setSelectedTab(index);
        showSelectedTab();
    });
    connect(m_account, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loadingFields) {
            m_model.setSelectedAccount(text);
            refreshButtons();
        }
    });
    connect(m_location, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_loadingFields) {
            m_model.setSelectedLocation(text);
            refreshLocationMessage();
            refreshButtons();
        }
    });
    connect(m_testButton, &QPushButton::clicked, this, &CredentialSheet::startTest);
    kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [this] { return save(); });

    // Loads the model's tab into the fields and brings the message, buttons and status into line
    // before the sheet is first shown.
    showSelectedTab();
    m_name->setFocus();
}

void CredentialSheet::showSelectedTab()
{
    // While the flag is up, the account and location handlers skip. The loaded text is then not
    // written back, and the message and buttons refresh once below, after both fields hold the new
    // tab's values, rather than between the two setText calls.
    m_loadingFields = true;
    m_picker->setCurrentIndex(m_model.effectiveTab());
    m_account->setText(m_model.selectedAccount());
    m_location->setText(m_model.selectedLocation());
    m_loadingFields = false;
    refreshLocationMessage();
    refreshButtons();
    refreshTestStatus();
}

void CredentialSheet::refreshLocationMessage()
{
    // With no message the label is hidden, so it takes no room beside the field.
    const std::optional<QString> message = m_model.selectedLocationMessage();
    m_locationMessage->setText(message.value_or(QString()));
    m_locationMessage->setVisible(message.has_value());
}

void CredentialSheet::refreshButtons()
{
    m_saveButton->setEnabled(m_model.canSave());
    m_testButton->setEnabled(m_model.canTest());
}

void CredentialSheet::refreshTestStatus()
{
    using State = CredentialSheetModel::TestStatus::State;
    // Reads only the selected tab's status, so a result stored for another tab shows when the user
    // returns to that tab.
    const CredentialSheetModel::TestStatus status = m_model.selectedTestStatus();
    m_testProgress->setVisible(status.state == State::testing);
    switch (status.state) {
    case State::idle:
        showTestStatus(QString(), QString(), QColor());
        break;
    case State::testing:
        showTestStatus(QString(), QStringLiteral("Testing..."), kit::color(kit::Foreground::secondary));
        break;
    case State::passed:
        showTestStatus(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Valid"),
                       kit::color(kit::SystemColor::green));
        break;
    case State::failed:
        showTestStatus(QStringLiteral("xmark.circle.fill"), status.failureText, kit::color(kit::SystemColor::red));
        break;
    }
}

void CredentialSheet::showTestStatus(const QString &symbol, const QString &text, const QColor &color)
{
    m_testSymbol->setSymbolAndColor(symbol, color);
    m_testSymbol->setVisible(!symbol.isEmpty());
    m_testLabel->setText(text);
    kit::setForegroundColor(m_testLabel, color);
    m_testLabel->setVisible(!text.isEmpty());
}

void CredentialSheet::startTest()
{
    // Checked again here because the clicked signal can still arrive. With a field empty, nothing
    // is marked as testing.
    if (!m_model.canTest()) {
        return;
    }
    // beginTest() marks the tab as testing before the refresh, so the busy bar and "Testing..."
    // show at once. The task is started without being awaited, and its result comes back through
    // testFinished().
    const CredentialSheetModel::TestRequest request = m_model.beginTest();
    refreshTestStatus();
    runTest(QPointer<CredentialSheet>(this), m_manager, request);
}

QCoro::Task<> CredentialSheet::runTest(QPointer<CredentialSheet> self, QPointer<morvane::CredentialManager> manager,
                                       CredentialSheetModel::TestRequest request)
{
    // The pointers are taken as guarded copies because the sheet deletes itself on close and may
    // be gone when the await resumes. `self` is checked after the await; without a manager, the
    // default-constructed result is reported.
    morvane::CredentialManager::TestResult result;
    if (manager) {
        result = co_await manager->testConnection(request.account, request.location);
    }
    if (!self) {
        co_return;
    }
    // request.tab, not the current selection, receives the result. A test started on tab 1 that
    // finishes after a switch to tab 0 updates tab 1 and leaves tab 0's line as it was.
    self->testFinished(request.tab, result);
}

void CredentialSheet::testFinished(int tab, const morvane::CredentialManager::TestResult &result)
{
    m_model.finishTest(tab, result);
    refreshTestStatus();
}

bool CredentialSheet::save()
{
    if (!m_model.canSave()) {
        return false;
    }
    const morvane::CredentialSet set = m_model.buildSet();
    // An empty save action still counts as a save: the set is built and discarded, and true is
    // returned.
    if (m_onSave) {
        m_onSave(set);
    }
    return true;
}

} // namespace vigilex
