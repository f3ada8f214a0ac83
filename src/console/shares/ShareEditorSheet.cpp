/*
 * Builds the add-or-edit sheet around a ShareEditorModel that the dialog owns as a QObject child.
 * The constructor lays out a title row, group boxes for the share, sign-in and monitoring, a test
 * row, and a footer with an error line and Cancel/Save. Each field's user edits flow one way into
 * the model. Every changed() of the model redraws only the test row and the footer through
 * refresh(). The fields are filled from the model's copy once and never written back. Hiding the
 * sheet wipes the typed password from both the field and the model.
 */
#include "console/shares/ShareEditorSheet.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/Palette.h"
#include "console/kit/RowParts.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/Widgets.h"
#include "console/shares/SharePasswordSheet.h"
#include "console/shares/ShareTexts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {

ShareEditorSheet::ShareEditorSheet(NetworkShareMonitor &monitor, NetworkShares *probe, MonitoredShare share, bool isNew,
                                   QWidget *parent)
    : QDialog(parent), m_model(new ShareEditorModel(monitor, probe, std::move(share), isNew, this))
{
    setObjectName(QStringLiteral("ShareEditorSheet"));
    const QString title = shares::editorTitle(isNew);
    setWindowTitle(title);
    setAccessibleName(title);
    setFixedSize(460, 480);
    // Initial field values come from the model's copy, because the constructor argument `share`
    // has already been moved into the model.
    const MonitoredShare &s = m_model->share();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(16, 16, 16, 16);
    auto *heading = kit::plainLabel(QStringLiteral("sheetTitle"), this);
    heading->setText(title);
    heading->setFont(kit::textFont(kit::TextStyle::headline));
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    layout->addWidget(kit::divider(this));

    auto *body = new QVBoxLayout();
    body->setContentsMargins(16, 8, 16, 8);
    body->setSpacing(8);
    auto *shareBox = new QGroupBox(QStringLiteral("Share"), this);
    auto *shareForm = new QFormLayout(shareBox);
    auto *name = kit::textField(s.name, QString(), QStringLiteral("displayNameField"), 0, shareBox);
    name->setAccessibleName(QStringLiteral("Display name (optional)"));
    shareForm->addRow(QStringLiteral("Display name (optional)"), name);
    auto *address =
        kit::textField(s.address, QStringLiteral("smb://server/share"), QStringLiteral("addressField"), 0, shareBox);
    address->setAccessibleName(QStringLiteral("Address"));
    // The address is a URL: these hints keep predictive text and automatic capitals from altering
    // what is typed.
    address->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhUrlCharactersOnly);
    shareForm->addRow(QStringLiteral("Address"), address);
    shareForm->addRow(kit::textLabel(QStringLiteral("SMB and NFS addresses are supported. Example: "
                                                    "smb://studio-server/photos"),
                                     kit::TextStyle::caption, kit::Foreground::secondary, QStringLiteral("addressNote"),
                                     shareBox));
    body->addWidget(shareBox);

    auto *signInBox = new QGroupBox(QStringLiteral("Sign In"), this);
    auto *signInForm = new QFormLayout(signInBox);
    auto *user = kit::textField(s.username, QStringLiteral("Leave empty for guest access"),
                                QStringLiteral("userNameField"), 0, signInBox);
    user->setAccessibleName(QStringLiteral("User name"));
    user->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    signInForm->addRow(QStringLiteral("User name"), user);
    // makePasswordField hides the echo and disables the input method. The placeholder differs for
    // a new share and an existing one.
    m_password = makePasswordField(QStringLiteral("passwordField"), QStringLiteral("Password"), signInBox);
    m_password->setPlaceholderText(shares::passwordPlaceholder(isNew));
    signInForm->addRow(QStringLiteral("Password"), m_password);
    signInForm->addRow(kit::textLabel(QStringLiteral("The password is stored in the keyring on this computer and is "
                                                     "only used to reconnect the share."),
                                      kit::TextStyle::caption, kit::Foreground::secondary,
                                      QStringLiteral("passwordNote"), signInBox));
    body->addWidget(signInBox);

    auto *monitoringBox = new QGroupBox(QStringLiteral("Monitoring"), this);
    auto *monitoringLayout = new QVBoxLayout(monitoringBox);
    auto *enabled =
        kit::toggle(QStringLiteral("Monitor this share"), s.enabled, QStringLiteral("monitorSwitch"), monitoringBox);
    monitoringLayout->addWidget(enabled);
    auto *remount = kit::toggle(QStringLiteral("Reconnect automatically when it drops"), s.autoRemount,
                                QStringLiteral("autoRemountSwitch"), monitoringBox);
    monitoringLayout->addWidget(remount);
    body->addWidget(monitoringBox);

    auto *testRow = new QHBoxLayout();
    m_test = kit::actionButton(QStringLiteral("Test Server"), QStringLiteral("testServerButton"), this);
    m_test->setIcon(kit::symbolIcon(QStringLiteral("dot.radiowaves.left.and.right")));
    testRow->addWidget(m_test);
    // The busy indicator sits beside the button, and refresh() shows exactly one of them depending
    // on isTesting().
    m_testBusy = new kit::BusyIndicator(14, this);
    m_testBusy->setObjectName(QStringLiteral("testBusy"));
    m_testBusy->setAccessibleName(QStringLiteral("Testing"));
    testRow->addWidget(m_testBusy);
    testRow->addStretch(1);
    m_testResult = new QWidget(this);
    auto *resultLayout = new QHBoxLayout(m_testResult);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(4);
    // The empty symbol and colour are placeholders until refresh() sets the green check or the red
    // cross.
    m_testSymbol = new kit::SymbolLabel(QString(), QColor(), 10, m_testResult);
    resultLayout->addWidget(m_testSymbol);
    m_testText = kit::plainLabel(QStringLiteral("testResult"), m_testResult);
    resultLayout->addWidget(m_testText);
    testRow->addWidget(m_testResult);
    body->addLayout(testRow);
    body->addStretch(1);
    layout->addLayout(body, 1);
    layout->addWidget(kit::divider(this));

    auto *footer = new QHBoxLayout();
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    // The error line takes the spare width (stretch 1) and wraps, which pushes the buttons to the
    // right edge. refresh() hides it while the model has no validation error.
    m_footerError = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_footerError);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(4);
    const QColor orange = kit::color(kit::SystemColor::orange);
    errorLayout->addWidget(
        new kit::SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), orange, 10, m_footerError));
    m_footerErrorText = kit::plainLabel(QStringLiteral("validationError"), m_footerError);
    m_footerErrorText->setWordWrap(true);
    kit::styleLabel(m_footerErrorText, kit::TextStyle::caption, orange);
    errorLayout->addWidget(m_footerErrorText, 1);
    footer->addWidget(m_footerError, 1);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(footer, this, QStringLiteral("Save"), QStringLiteral("saveButton"), 8);
    kit::makeProminent(buttons.confirm);
    layout->addLayout(footer);
    // The lambda's bool decides whether Save closes the sheet. A false from save() keeps it open,
    // with the footer message that save() has just set.
    kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [this] { return m_model->save(); });

    // textEdited fires only for user input, unlike textChanged. Programmatic changes such as the
    // clear() in hideEvent therefore never reach the model.
    connect(name, &QLineEdit::textEdited, m_model, &ShareEditorModel::setName);
    connect(address, &QLineEdit::textEdited, m_model, &ShareEditorModel::setAddress);
    connect(user, &QLineEdit::textEdited, m_model, &ShareEditorModel::setUsername);
    connect(m_password, &QLineEdit::textEdited, m_model, &ShareEditorModel::editPassword);
    // toggled reports any state change, but each toggle's initial state is set when it is created,
    // before these connects.
    connect(enabled, &QCheckBox::toggled, m_model, &ShareEditorModel::setEnabled);
    connect(remount, &QCheckBox::toggled, m_model, &ShareEditorModel::setAutoRemount);
    // The returned task is not awaited here; the probe's result reaches the sheet only through
    // changed().
    connect(m_test, &QPushButton::clicked, m_model, [this] { m_model->testServer(); });
    connect(m_model, &ShareEditorModel::changed, this, &ShareEditorSheet::refresh);
    // One refresh() before any change hides the busy indicator, the test result and the footer
    // error of a fresh model.
    refresh();
}

void ShareEditorSheet::refresh()
{
    const ShareEditorModel &m = *m_model;
    m_test->setVisible(!m.isTesting());
    m_test->setEnabled(m.canTest());
    m_testBusy->setVisible(m.isTesting());
    m_testResult->setVisible(m.testStatus().has_value());
    // A single tone colours both the symbol and the text: green with a check when the last test
    // succeeded, otherwise red with a cross. Before any test the whole result widget is hidden.
    const QColor tone = shares::toneColor(m.testSucceeded() ? shares::Tone::green : shares::Tone::red);
    m_testSymbol->setSymbolAndColor(
        m.testSucceeded() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), tone);
    m_testText->setText(m.testStatus().value_or(QString()));
    // Accessible names are copied from the visible text so that screen readers announce the
    // current result and error.
    m_testText->setAccessibleName(m_testText->text());
    kit::styleLabel(m_testText, kit::TextStyle::caption, tone);
    m_footerError->setVisible(m.validationError().has_value());
    m_footerErrorText->setText(m.validationError().value_or(QString()));
    m_footerErrorText->setAccessibleName(m_footerErrorText->text());
}

void ShareEditorSheet::hideEvent(QHideEvent *event)
{
    // The field's clear() emits no textEdited, so the model never hears of it. clearPassword()
    // resets the model's copy and its touched flag separately.
    m_password->clear();
    m_model->clearPassword();
    QDialog::hideEvent(event);
}

} // namespace vigilex
