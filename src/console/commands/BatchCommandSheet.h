#pragma once

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace vigilex {

class BatchCommandModel;
namespace kit {
class BusyIndicator;
class Prompter;
} // namespace kit

// The batch command sheet: the machines to choose (a list with All and None), the command, the bundle
// identifier where it applies, the results of the batch and the send button. It only lays out and binds
// its model (BatchCommandModel), which it owns; a batch restart of computers is confirmed once through
// the prompter. "Done" closes the sheet at any time; a batch under way goes on without it.
class BatchCommandSheet : public QDialog
{
    Q_OBJECT
public:
    BatchCommandSheet(BatchCommandModel *model, kit::Prompter &prompter, QWidget *parent = nullptr);
    ~BatchCommandSheet() override;

    BatchCommandModel *model() const { return m_model; }

private:
    void update();
    void selectionToModel();
    void sendPressed();

    BatchCommandModel *m_model;
    kit::Prompter &m_prompter;
    QListView *m_machineList;
    QButtonGroup *m_commands;
    QLineEdit *m_bundleId;
    QWidget *m_results;
    QListView *m_resultList;
    QPushButton *m_send;
    kit::BusyIndicator *m_busy;
};

} // namespace vigilex
