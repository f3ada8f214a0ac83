/*
 * Lays out the rule editor sheet (name and folder, what to keep, safety, preview) over a
 * RetentionRuleEditorModel that holds the rule being edited. Each control writes its change into
 * the model through the bindings. The model's changed signal runs refresh, which writes the
 * model's whole state back into the controls. Folder changes go through the injected chooser and
 * reach the model through applyChosenFolder. Save is wired through connectSheetButtons to the
 * model's save().
 */
#include "console/cleanup/RetentionRuleEditor.h"

#include "console/kit/BusyIndicator.h"
#include "console/kit/Buttons.h"
#include "console/kit/ElidedLabel.h"
#include "console/kit/Palette.h"
#include "console/kit/RowParts.h"
#include "console/kit/SegmentedControl.h"
#include "console/kit/Sheets.h"
#include "console/kit/SymbolIcons.h"
#include "console/kit/SymbolLabel.h"
#include "console/kit/TextStyles.h"
#include "console/kit/ToolTip.h"
#include "console/kit/Widgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vigilex {

namespace {

// An orange warning row: the triangle and a caption text.
QWidget *warningRow(const QString &objectName, QLabel *&text, QWidget *parent)
{
    // Hands its caption label back through text, so the caller can set the message and show or
    // hide the whole row.
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QColor orange = kit::color(kit::SystemColor::orange);
    layout->addWidget(new kit::SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), orange, 10, row));
    // Created with the primary foreground, then restyled orange on the next line.
    text = kit::textLabel(QString(), kit::TextStyle::caption, kit::Foreground::primary,
                          objectName + QStringLiteral("Text"), row);
    kit::styleLabel(text, kit::TextStyle::caption, orange);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// The model is a child of the sheet and is destroyed with it. If chooseFolder is empty, "Change…"
// does nothing.
RetentionRuleEditor::RetentionRuleEditor(FolderRetentionService &retention, Clock &clock, RetentionRule rule,
                                         ChooseFolder chooseFolder, QWidget *parent)
    : QDialog(parent), m_model(new RetentionRuleEditorModel(retention, clock, std::move(rule), this)),
      m_chooseFolder(std::move(chooseFolder))
{
    setObjectName(QStringLiteral("RetentionRuleEditor"));
    setWindowTitle(QStringLiteral("Cleanup Rule"));
    setAccessibleName(QStringLiteral("Cleanup Rule"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleRow = new QHBoxLayout();
    titleRow->setContentsMargins(16, 16, 16, 16);
    auto *title = kit::plainLabel(QStringLiteral("sheetTitle"), this);
    title->setText(QStringLiteral("Cleanup Rule"));
    title->setFont(kit::textFont(kit::TextStyle::headline));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    layout->addWidget(kit::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(16, 12, 16, 12);
    formLayout->setSpacing(12);

    // Folder.
    auto *folderBox = new QGroupBox(QStringLiteral("Folder"), form);
    auto *folderForm = new QFormLayout(folderBox);
    m_name = new QLineEdit(folderBox);
    m_name->setObjectName(QStringLiteral("ruleNameField"));
    m_name->setAccessibleName(QStringLiteral("Rule name"));
    // Filled here from the opened rule. refresh rewrites it only when the model's name differs.
    m_name->setText(m_model->rule().name);
    folderForm->addRow(QStringLiteral("Rule name"), m_name);
    auto *folderRow = new QHBoxLayout();
    folderRow->setSpacing(8);
    // Middle elision keeps both the start and the end of a long path visible.
    m_folder = new kit::ElidedLabel(QString(), Qt::ElideMiddle, folderBox);
    m_folder->setObjectName(QStringLiteral("folderPathLabel"));
    kit::styleLabel(m_folder, kit::TextStyle::body, kit::Foreground::secondary);
    folderRow->addWidget(m_folder, 1);
    auto *change = kit::actionButton(QStringLiteral("Change…"), QStringLiteral("changeFolderButton"), folderBox);
    folderRow->addWidget(change);
    folderForm->addRow(QStringLiteral("Folder"), folderRow);
    formLayout->addWidget(folderBox);

    // What to Keep.
    auto *keepBox = new QGroupBox(QStringLiteral("What to Keep"), form);
    auto *keepLayout = new QVBoxLayout(keepBox);
    auto *ageRow = new QHBoxLayout();
    ageRow->addWidget(new QLabel(QStringLiteral("Keep the most recent"), keepBox));
    // Its range is set by refresh from the model's field maximum, not here.
    m_age = new QSpinBox(keepBox);
    m_age->setObjectName(QStringLiteral("ageField"));
    m_age->setAccessibleName(QStringLiteral("Keep the most recent"));
    m_age->setAccessibleDescription(QStringLiteral("Adjust amount"));
    m_age->setMinimumWidth(90);
    ageRow->addWidget(m_age);
    // Segment 0 is hours and segment 1 is days; the binding and refresh both rely on this mapping.
    m_unit = new kit::SegmentedControl({kit::ageUnitTitle(kit::AgeUnit::hours), kit::ageUnitTitle(kit::AgeUnit::days)},
                                       keepBox);
    m_unit->setObjectName(QStringLiteral("ageUnitPicker"));
    m_unit->setAccessibleName(QStringLiteral("Time unit"));
    ageRow->addWidget(m_unit);
    ageRow->addStretch(1);
    keepLayout->addLayout(ageRow);
    m_ageSentence = new QLabel(keepBox);
    m_ageSentence->setObjectName(QStringLiteral("ageSentence"));
    m_ageSentence->setWordWrap(true);
    kit::styleLabel(m_ageSentence, kit::TextStyle::caption, kit::Foreground::secondary);
    keepLayout->addWidget(m_ageSentence);
    auto *typesRow = new QHBoxLayout();
    typesRow->addWidget(new QLabel(QStringLiteral("File types"), keepBox));
    QStringList filterTitles;
    // Segments follow fileFilterOrder, so a segment index and a filter map to each other in both
    // directions.
    for (RetentionFileFilter filter : cleanup::fileFilterOrder()) {
        filterTitles << cleanup::fileFilterTitle(filter);
    }
    m_fileTypes = new kit::SegmentedControl(filterTitles, keepBox);
    m_fileTypes->setObjectName(QStringLiteral("fileTypesPicker"));
    m_fileTypes->setAccessibleName(QStringLiteral("File types"));
    typesRow->addWidget(m_fileTypes);
    typesRow->addStretch(1);
    keepLayout->addLayout(typesRow);
    m_subfolders =
        kit::toggle(QStringLiteral("Include subfolders"), false, QStringLiteral("includeSubfoldersSwitch"), keepBox);
    keepLayout->addWidget(m_subfolders);
    m_removeEmpty = kit::toggle(QStringLiteral("Remove folders that become empty"), false,
                                QStringLiteral("removeEmptyFoldersSwitch"), keepBox);
    keepLayout->addWidget(m_removeEmpty);
    auto *newestRow = new QHBoxLayout();
    newestRow->addWidget(new QLabel(QStringLiteral("Always keep newest"), keepBox));
    m_keepNewest = new QSpinBox(keepBox);
    m_keepNewest->setObjectName(QStringLiteral("keepNewestField"));
    m_keepNewest->setAccessibleName(QStringLiteral("Always keep newest"));
    m_keepNewest->setAccessibleDescription(QStringLiteral("Adjust keep newest count"));
    // Matches the clamp in refresh, so a stored count above 9999 shows as 9999.
    m_keepNewest->setRange(0, 9999);
    m_keepNewest->setMinimumWidth(90);
    newestRow->addWidget(m_keepNewest);
    auto *filesOff = new QLabel(QStringLiteral("files (0 = off)"), keepBox);
    kit::styleLabel(filesOff, kit::TextStyle::body, kit::Foreground::secondary);
    newestRow->addWidget(filesOff);
    newestRow->addStretch(1);
    keepLayout->addLayout(newestRow);
    formLayout->addWidget(keepBox);

    // Safety.
    auto *safetyBox = new QGroupBox(QStringLiteral("Safety"), form);
    auto *safetyLayout = new QVBoxLayout(safetyBox);
    m_dryRun = kit::toggle(QStringLiteral("Preview mode — log what would be removed, delete nothing"), false,
                           QStringLiteral("previewModeSwitch"), safetyBox);
    safetyLayout->addWidget(m_dryRun);
    m_useTrash =
        kit::toggle(QStringLiteral("Move removed files to Trash"), false, QStringLiteral("useTrashSwitch"), safetyBox);
    safetyLayout->addWidget(m_useTrash);
    m_liveWarning = warningRow(QStringLiteral("liveModeWarning"), m_liveWarningText, safetyBox);
    safetyLayout->addWidget(m_liveWarning);
    formLayout->addWidget(safetyBox);

    // Preview.
    auto *previewBox = new QGroupBox(QStringLiteral("Preview"), form);
    auto *previewLayout = new QVBoxLayout(previewBox);
    auto *previewRow = new QHBoxLayout();
    m_previewButton =
        kit::actionButton(QStringLiteral("Preview This Rule"), QStringLiteral("previewButton"), previewBox);
    m_previewButton->setIcon(kit::symbolIcon(QStringLiteral("eye")));
    previewRow->addWidget(m_previewButton);
    m_previewBusy = new kit::BusyIndicator(14, previewBox);
    m_previewBusy->setObjectName(QStringLiteral("previewBusy"));
    m_previewBusy->setAccessibleName(QStringLiteral("Previewing"));
    previewRow->addWidget(m_previewBusy);
    previewRow->addStretch(1);
    m_previewSummary = new QLabel(previewBox);
    m_previewSummary->setObjectName(QStringLiteral("previewSummary"));
    kit::styleLabel(m_previewSummary, kit::TextStyle::caption, kit::Foreground::secondary);
    previewRow->addWidget(m_previewSummary);
    previewLayout->addLayout(previewRow);
    // Three columns: name, modification time and size.
    m_previewList = new QTableWidget(0, 3, previewBox);
    m_previewList->setObjectName(QStringLiteral("previewList"));
    m_previewList->setAccessibleName(QStringLiteral("Files that would be removed"));
    m_previewList->horizontalHeader()->hide();
    m_previewList->verticalHeader()->hide();
    m_previewList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewList->setSelectionMode(QAbstractItemView::NoSelection);
    m_previewList->setShowGrid(false);
    m_previewList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_previewList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_previewList->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_previewList->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_previewList->setColumnWidth(2, 70);
    m_previewList->setTextElideMode(Qt::ElideMiddle);
    m_previewList->setFont(kit::textFont(kit::TextStyle::caption));
    // Caps the list at 140 pixels, so a long preview scrolls inside it instead of growing the
    // sheet.
    m_previewList->setMaximumHeight(140);
    previewLayout->addWidget(m_previewList);
    m_previewMore = new QLabel(previewBox);
    m_previewMore->setObjectName(QStringLiteral("previewMore"));
    kit::styleLabel(m_previewMore, kit::TextStyle::caption, kit::Foreground::tertiary);
    previewLayout->addWidget(m_previewMore);
    formLayout->addWidget(previewBox);
    formLayout->addStretch(1);
    scroll->setWidget(form);
    // The form scrolls up and down only: the sheet is at least as wide as its widest row (the folder with
    // "Change…", the file types), so no row and no group border is cut.
    scroll->setMinimumWidth(form->minimumSizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    layout->addWidget(scroll, 1);
    layout->addWidget(kit::divider(this));

    // Footer.
    auto *footer = new QHBoxLayout();
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(8);
    // refresh shows this footer row only when the model reports a validation error.
    m_footerError = warningRow(QStringLiteral("validationError"), m_footerErrorText, this);
    footer->addWidget(m_footerError, 1);
    const kit::SheetButtons buttons =
        kit::addSheetButtons(footer, this, QStringLiteral("Save"), QStringLiteral("saveButton"), 8);
    kit::makeProminent(buttons.confirm);
    layout->addLayout(footer);
    // The confirm button runs the model's save and hands its result to connectSheetButtons.
    kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [this] { return m_model->save(); });

    // Bindings.
    connect(m_name, &QLineEdit::textEdited, m_model, &RetentionRuleEditorModel::setName);
    connect(change, &QPushButton::clicked, this, &RetentionRuleEditor::chooseFolder);
    // valueChanged also fires on setValue, which is why refresh blocks m_age while writing to it.
    connect(m_age, &QSpinBox::valueChanged, m_model, [this](int value) { m_model->setAgeValue(value); });
    connect(m_unit, &kit::SegmentedControl::currentIndexChanged, m_model,
            [this](int index) { m_model->setAgeUnit(index == 1 ? kit::AgeUnit::days : kit::AgeUnit::hours); });
    connect(m_fileTypes, &kit::SegmentedControl::currentIndexChanged, m_model, [this](int index) {
        const auto order = cleanup::fileFilterOrder();
        // Ignores indices outside the order, such as a negative one.
        if (index >= 0 && index < int(order.size())) {
            m_model->setFileFilter(order[std::size_t(index)]);
        }
    });
    connect(m_subfolders, &QCheckBox::toggled, m_model, &RetentionRuleEditorModel::setIncludeSubfolders);
    connect(m_removeEmpty, &QCheckBox::toggled, m_model, &RetentionRuleEditorModel::setRemoveEmptyFolders);
    connect(m_keepNewest, &QSpinBox::valueChanged, m_model, [this](int value) { m_model->setKeepNewestCount(value); });
    connect(m_dryRun, &QCheckBox::toggled, m_model, &RetentionRuleEditorModel::setDryRun);
    connect(m_useTrash, &QCheckBox::toggled, m_model, &RetentionRuleEditorModel::setUseTrash);
    // runPreview's progress and result come back through changed, which refresh draws as the busy
    // indicator and then the list.
    connect(m_previewButton, &QPushButton::clicked, m_model, [this] { m_model->runPreview(); });
    // Every model change redraws the whole sheet.
    connect(m_model, &RetentionRuleEditorModel::changed, this, &RetentionRuleEditor::refresh);
    // Fills the controls from the opened rule before the sheet is first shown.
    refresh();
    // At least 480 wide, wider if the minimum size hint needs it; 620 high.
    resize(std::max(480, minimumSizeHint().width()), 620);
}

void RetentionRuleEditor::chooseFolder()
{
    if (!m_chooseFolder) {
        return;
    }
    // The chooser may answer after the sheet is gone, so the callback holds a QPointer and drops
    // the answer if the model no longer exists.
    QPointer<RetentionRuleEditorModel> model(m_model);
    m_chooseFolder(this, [model](std::optional<QString> folder) {
        if (model) {
            model->applyChosenFolder(folder);
        }
    });
}

void RetentionRuleEditor::refresh()
{
    const RetentionRuleEditorModel &m = *m_model;
    const RetentionRule &rule = m.rule();
    // Blocks the spin boxes and check boxes while values are written back, so refresh does not
    // feed its own writes into the model and trigger another changed. The blockers release at the
    // end of the function.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_age),        QSignalBlocker(m_keepNewest),
                                       QSignalBlocker(m_subfolders), QSignalBlocker(m_removeEmpty),
                                       QSignalBlocker(m_dryRun),     QSignalBlocker(m_useTrash)};
    // Writes only when the text differs, so the field keeps its cursor while the user types.
    if (m_name->text() != rule.name) {
        m_name->setText(rule.name);
    }
    m_folder->setFullText(rule.folderPath.isEmpty() ? QStringLiteral("None selected") : rule.folderPath);
    // Sets the range before the value, so the value is checked against the new maximum; switching
    // units can change that maximum.
    m_age->setRange(1, int(m.ageFieldMaximum()));
    // Clamped to 1 through the maximum; an amount of 0 shows as 1.
    m_age->setValue(int(std::clamp<qint64>(m.ageValue(), 1, m.ageFieldMaximum())));
    m_unit->setCurrentIndex(m.ageUnit() == kit::AgeUnit::days ? 1 : 0);
    // One hour count feeds both the age sentence and the live-mode warning.
    const qint64 hours = m.computedMaxAgeHours();
    m_ageSentence->setText(cleanup::ageSentence(hours));
    const auto order = cleanup::fileFilterOrder();
    // The segment index is the filter's position in fileFilterOrder.
    m_fileTypes->setCurrentIndex(int(std::find(order.begin(), order.end(), rule.fileFilter) - order.begin()));
    m_subfolders->setChecked(rule.includeSubfolders);
    m_removeEmpty->setChecked(rule.removeEmptyFolders);
    // Uses the same 0 to 9999 bounds as the field's range.
    m_keepNewest->setValue(int(std::clamp<qint64>(rule.keepNewestCount, 0, 9999)));
    m_dryRun->setChecked(rule.dryRun);
    m_useTrash->setChecked(rule.useTrash);
    // The warning appears only in live mode, that is, when preview mode is off.
    m_liveWarning->setVisible(!rule.dryRun);
    m_liveWarningText->setText(cleanup::liveModeWarning(hours));

    m_previewButton->setEnabled(m.canPreview());
    // While a preview runs, the busy indicator takes the button's place.
    m_previewButton->setVisible(!m.isPreviewing());
    m_previewBusy->setVisible(m.isPreviewing());
    const auto &files = m.previewFiles();
    // previewFiles has no value until a preview has run, so the summary stays hidden before the
    // first run. An empty result shows "Nothing matches right now".
    m_previewSummary->setVisible(files.has_value());
    m_previewSummary->setText(files ? cleanup::previewSummary(*files) : QString());
    // At most 50 lines; the table is hidden when there are none, including after an empty result.
    const auto lines = files ? cleanup::previewLines(*files) : std::vector<cleanup::PreviewLine>{};
    m_previewList->setVisible(!lines.empty());
    // setRowCount grows or shrinks the table, and every row then gets new items, which the table
    // takes ownership of.
    m_previewList->setRowCount(int(lines.size()));
    const QColor tertiary = kit::color(kit::Foreground::tertiary);
    for (int row = 0; row < int(lines.size()); ++row) {
        const cleanup::PreviewLine &line = lines[std::size_t(row)];
        auto *name = new QTableWidgetItem(line.name);
        // The name's tooltip carries the full path.
        name->setToolTip(kit::plainTextToolTip(line.path));
        auto *modified = new QTableWidgetItem(line.modified);
        modified->setForeground(tertiary);
        auto *size = new QTableWidgetItem(line.size);
        size->setForeground(tertiary);
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_previewList->setItem(row, 0, name);
        m_previewList->setItem(row, 1, modified);
        m_previewList->setItem(row, 2, size);
    }
    // Counts the candidates beyond the 50 listed; 60 candidates give "…and 10 more".
    const QString more = files ? cleanup::previewMoreText(files->size()) : QString();
    m_previewMore->setVisible(!more.isEmpty());
    m_previewMore->setText(more);

    const auto &error = m.validationError();
    // The footer row shows only when there is an error; otherwise its text is cleared.
    m_footerError->setVisible(error.has_value());
    m_footerErrorText->setText(error.value_or(QString()));
}

} // namespace vigilex
