#pragma once

#include "console/cleanup/RetentionRuleEditorModel.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QLineEdit;
class QWidget;

namespace vigilex {

namespace kit {
class BusyIndicator;
class ElidedLabel;
class SegmentedControl;
class SymbolLabel;
} // namespace kit

// The sheet that edits one of this computer's clean-up rules ("Cleanup Rule"): name and folder, age,
// file types, subfolders, the newest files kept, preview and trash, and a preview of what a sweep would
// remove now. Binds its model; "Save" stores through the clean-up service and closes, or stays open with
// the reason.
class RetentionRuleEditor : public QDialog
{
    Q_OBJECT
public:
    // Asks for a folder and answers through the callback (none when cancelled).
    using ChooseFolder = std::function<void(QWidget *parent, std::function<void(std::optional<QString>)> onChosen)>;

    RetentionRuleEditor(FolderRetentionService &retention, Clock &clock, RetentionRule rule, ChooseFolder chooseFolder,
                        QWidget *parent = nullptr);

    RetentionRuleEditorModel &model() { return *m_model; }

private:
    void refresh();
    void chooseFolder();

    RetentionRuleEditorModel *m_model;
    ChooseFolder m_chooseFolder;
    QLineEdit *m_name;
    kit::ElidedLabel *m_folder;
    QSpinBox *m_age;
    kit::SegmentedControl *m_unit;
    QLabel *m_ageSentence;
    kit::SegmentedControl *m_fileTypes;
    QCheckBox *m_subfolders;
    QCheckBox *m_removeEmpty;
    QSpinBox *m_keepNewest;
    QCheckBox *m_dryRun;
    QCheckBox *m_useTrash;
    QWidget *m_liveWarning;
    QLabel *m_liveWarningText;
    QPushButton *m_previewButton;
    kit::BusyIndicator *m_previewBusy;
    QLabel *m_previewSummary;
    QTableWidget *m_previewList;
    QLabel *m_previewMore;
    QWidget *m_footerError;
    QLabel *m_footerErrorText;
};

} // namespace vigilex
