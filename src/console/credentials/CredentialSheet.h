#pragma once

#include "console/credentials/CredentialSheetModel.h"

#include "credentials/CredentialManager.h"

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vigilex {

namespace kit {
class SegmentedControl;
class SymbolLabel;
} // namespace kit

// The window-modal form that adds a credential set by hand or edits one: a name and, per pipeline tab,
// an account and a location code with a live check and a connection "Test". Save builds the set and hands
// it to `onSave`; the sheet stores nothing itself. Deletes itself when closed.
//
// Named children: "sheetTitle", "nameField", "pipelinePicker" (segments "segment0".."segment2"),
// "accountField", "locationField", "locationMessage", "testButton", "testProgress", "testStatusSymbol",
// "testStatusLabel", "cancelButton", "saveButton".
class CredentialSheet : public QDialog
{
    Q_OBJECT
public:
    using SaveAction = std::function<void(const morvane::CredentialSet &)>;

    // `manager` runs the connection tests.
    CredentialSheet(std::optional<morvane::CredentialSet> existing, morvane::CredentialManager &manager,
                    SaveAction onSave, QWidget *parent = nullptr);

    const CredentialSheetModel &model() const { return m_model; }

private:
    static QCoro::Task<> runTest(QPointer<CredentialSheet> self, QPointer<morvane::CredentialManager> manager,
                                 CredentialSheetModel::TestRequest request);
    void testFinished(int tab, const morvane::CredentialManager::TestResult &result);

    void showSelectedTab();
    void refreshLocationMessage();
    void refreshButtons();
    void refreshTestStatus();
    // The status line: a symbol (none when empty) and a text (hidden when empty) in one colour.
    void showTestStatus(const QString &symbol, const QString &text, const QColor &color);
    void startTest();
    // Hands the set to the save action; false (the sheet stays open) when it cannot be saved yet.
    bool save();

    CredentialSheetModel m_model;
    QPointer<morvane::CredentialManager> m_manager;
    SaveAction m_onSave;
    bool m_loadingFields = false;

    QLineEdit *m_name = nullptr;
    kit::SegmentedControl *m_picker = nullptr;
    QLineEdit *m_account = nullptr;
    QLineEdit *m_location = nullptr;
    QLabel *m_locationMessage = nullptr;
    QPushButton *m_testButton = nullptr;
    QProgressBar *m_testProgress = nullptr;
    kit::SymbolLabel *m_testSymbol = nullptr;
    QLabel *m_testLabel = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace vigilex
