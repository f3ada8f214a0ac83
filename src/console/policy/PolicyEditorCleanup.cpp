// The "Folder Cleanup" section of the policy editor: one card per clean-up rule.

#include "console/policy/PolicyEditorView.h"

#include "console/kit/CardFrame.h"
#include "console/kit/Palette.h"
#include "console/kit/RetentionAge.h"
#include "console/kit/TextStyles.h"
#include "console/kit/WholeNumber.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyFormParts.h"
#include "console/policy/PolicyWarningLine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;
using namespace policyform;
using Section = PolicyEditorModel::Section;

// Builds the policy editor's folder clean-up section: a header with an add button, one explanation
// line, and one card per retention rule in the model's policy. Each card edits a rule by id: its
// name, folder, how long files are kept, which file types, three switches, and a closing line that
// describes the rule's mode. The kept age is shown as an amount and a unit derived from the stored
// hours. After every amount edit it is shown again from the model. The amount, unit and
// preview-switch writes go to the model outside quietly, because the closing line depends on them.
void PolicyEditorView::buildCleanup(QVBoxLayout *layout, QWidget *parent)
{
    QHBoxLayout *header = headerRow(layout, cleanupTitle, parent);
    QPushButton *add = addButton(QStringLiteral("Add Rule"), QStringLiteral("Add Cleanup Rule"),
                                 QStringLiteral("addRetentionRule"), parent);
    header->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { m_model->addRetentionRule(); });
    // One label, under one object name, carries either the empty-list note or the explanation, in
    // the larger style only when the list is empty.
    const bool empty = m_model->policy().retentionRules.empty();
    layout->addWidget(kit::textLabel(empty ? noCleanupRules : cleanupExplanation,
                                     empty ? kit::TextStyle::subheadline : kit::TextStyle::caption,
                                     kit::Foreground::secondary, QStringLiteral("cleanupExplanation"), parent));
    for (const RetentionRule &rule : m_model->policy().retentionRules) {
        layout->addWidget(retentionCard(rule, parent));
    }
}

// Builds one rule's card from the stored rule. Its handlers capture only the rule's id and find
// the rule in the model when they need current values.
QWidget *PolicyEditorView::retentionCard(const RetentionRule &rule, QWidget *parent)
{
    kit::CardFrame *frame = card(QStringLiteral("retentionRule"), parent);
    const QUuid id = rule.id;
    auto *top = new QHBoxLayout;
    QLineEdit *name =
        kit::textField(rule.name, QStringLiteral("Rule name"), QStringLiteral("retentionName"), 250, frame);
    top->addWidget(name);
    top->addStretch(1);
    QToolButton *remove = trashButton(deleteLabel(rule.name), QStringLiteral("deleteRetentionRule"), frame);
    top->addWidget(remove);
    frame->contentLayout()->addLayout(top);
    // The delete button's accessible name is set from the committed text by hand, before the quiet
    // write, so it names the rule as typed.
    commitText(m_tools.clock, name, [this, id, remove](const QString &text) {
        remove->setAccessibleName(deleteLabel(text));
        quietly([&] { m_model->setRetentionName(id, text); });
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeRetentionRule(id); });

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(6);
    folderRow->addWidget(kit::textLabel(QStringLiteral("Folder path"), kit::TextStyle::callout,
                                        kit::Foreground::secondary, QStringLiteral("folderLabel"), frame));
    QLineEdit *folder =
        kit::textField(rule.folderPath, m_tools.exampleFolder, QStringLiteral("retentionFolder"), 320, frame);
    folder->setAccessibleName(QStringLiteral("Folder path"));
    folderRow->addWidget(folder);
    folderRow->addStretch(1);
    frame->contentLayout()->addLayout(folderRow);
    auto *folderWarning = new PolicyWarningLine(QStringLiteral("folderWarning"), frame);
    // The folder warning starts from the stored path and is recomputed on every keystroke. The
    // path itself reaches the model only when commitText commits it.
    folderWarning->show(m_model->folderWarning(rule.folderPath));
    frame->addWidget(folderWarning);
    connect(folder, &QLineEdit::textChanged, this,
            [this, folderWarning](const QString &text) { folderWarning->show(m_model->folderWarning(text)); });
    commitText(m_tools.clock, folder,
               [this, id](const QString &text) { quietly([&] { m_model->setRetentionFolder(id, text); }); });

    auto *ageRow = new QHBoxLayout;
    ageRow->setSpacing(16);
    auto *age = new QHBoxLayout;
    age->setSpacing(6);
    age->addWidget(kit::textLabel(QStringLiteral("Keep the last"), kit::TextStyle::callout, kit::Foreground::secondary,
                                  QStringLiteral("keepTheLast"), frame));
    // storedAge splits the stored hours into an amount and a unit, so 48 stored hours show as 2 in
    // the field with days chosen.
    const kit::AgeAmount shown = kit::storedAge(rule.maxAgeHours);
    QLineEdit *amount =
        kit::textField(QLocale().toString(shown.value), QString(), QStringLiteral("retentionAmount"), 0, frame);
    amount->setAccessibleName(QStringLiteral("Retention amount"));
    amount->setFixedWidth(70);
    age->addWidget(amount);
    auto *unit = new QComboBox(frame);
    unit->setObjectName(QStringLiteral("retentionUnit"));
    unit->setAccessibleName(QStringLiteral("Retention unit"));
    unit->setFixedWidth(90);
    for (const kit::AgeUnit u : kit::ageUnits) {
        unit->addItem(kit::ageUnitTitle(u), int(u));
    }
    // The index is int(shown.unit), so kit::ageUnits has to list the units in the order of their
    // AgeUnit values.
    unit->setCurrentIndex(int(shown.unit));
    age->addWidget(unit);
    ageRow->addLayout(age);
    ageRow->addWidget(kit::textLabel(QStringLiteral("File types"), kit::TextStyle::callout, kit::Foreground::secondary,
                                     QStringLiteral("fileTypesLabel"), frame));
    auto *filter = new QComboBox(frame);
    filter->setObjectName(QStringLiteral("retentionFilter"));
    filter->setAccessibleName(QStringLiteral("File types"));
    filter->setMaximumWidth(240);
    for (const auto f : fileFilters) {
        filter->addItem(fileFilterLabel(f), int(f));
    }
    // The file filter's index is likewise int(rule.fileFilter), which relies on fileFilters
    // following that enum's order.
    filter->setCurrentIndex(int(rule.fileFilter));
    ageRow->addWidget(filter);
    ageRow->addStretch(1);
    frame->contentLayout()->addLayout(ageRow);

    // The amount and unit show the stored age again after each write (48 hours reads as 2 days).
    const auto showAge = [this, id, amount, unit] {
        // If no rule has this id, both fields are left as they are.
        for (const RetentionRule &r : m_model->policy().retentionRules) {
            if (r.id == id) {
                const kit::AgeAmount now = kit::storedAge(r.maxAgeHours);
                amount->setText(QLocale().toString(now.value));
                // The unit combo's signals are blocked while it is set, so putting back the stored
                // unit raises nothing from it.
                const QSignalBlocker block(unit);
                unit->setCurrentIndex(int(now.unit));
                return;
            }
        }
    };
    // A trimmed entry that reads as a whole number is written, and anything else writes nothing.
    // Either way, showAge then puts back the stored age, so a rejected entry such as letters
    // reverts, and an accepted one is shown in the unit storedAge picks.
    connect(amount, &QLineEdit::editingFinished, this, [this, id, amount, showAge] {
        if (const std::optional<qint64> n =
                kit::readWholeNumber(amount->text().trimmed(), kit::NumberSpelling::typed)) {
            // The mode line names the age: the card is made afresh.
            m_model->setRetentionAmount(id, *n);
        }
        showAge();
    });
    // The unit is written outside quietly, as the amount is, since the closing line names the age.
    connect(unit, &QComboBox::activated, this, [this, id, unit](int index) {
        m_model->setRetentionUnit(id, kit::AgeUnit(unit->itemData(index).toInt()));
    });
    connect(filter, &QComboBox::activated, this, [this, id, filter](int index) {
        quietly([&] { m_model->setRetentionFilter(id, RetentionFileFilter(filter->itemData(index).toInt())); });
    });

    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(16);
    QCheckBox *subfolders = kit::toggle(QStringLiteral("Include subfolders"), rule.includeSubfolders,
                                        QStringLiteral("includeSubfolders"), frame);
    QCheckBox *trash = kit::toggle(QStringLiteral("Move to Trash"), rule.useTrash, QStringLiteral("useTrash"), frame);
    QCheckBox *preview = kit::toggle(QStringLiteral("Preview only"), rule.dryRun, QStringLiteral("dryRun"), frame);
    toggles->addWidget(subfolders);
    toggles->addWidget(trash);
    toggles->addWidget(preview);
    toggles->addStretch(1);
    frame->contentLayout()->addLayout(toggles);
    // The subfolder and trash switches are written quietly. The preview switch is not, because
    // rule.dryRun chooses the card's closing line.
    connect(subfolders, &QCheckBox::toggled, this,
            [this, id](bool on) { quietly([&] { m_model->setIncludeSubfolders(id, on); }); });
    connect(trash, &QCheckBox::toggled, this, [this, id](bool on) { quietly([&] { m_model->setUseTrash(id, on); }); });
    connect(preview, &QCheckBox::toggled, this, [this, id](bool on) { m_model->setDryRun(id, on); });

    // Preview rules end with a plain caption, and live rules end with a warning line naming the
    // age that will apply. Both use the object name modeLine.
    if (rule.dryRun) {
        frame->addWidget(kit::textLabel(previewLine, kit::TextStyle::caption, kit::Foreground::secondary,
                                        QStringLiteral("modeLine"), frame));
    } else {
        auto *live = new PolicyWarningLine(QStringLiteral("modeLine"), frame);
        live->show(liveLine(rule.ageDescription()));
        frame->addWidget(live);
    }
    return frame;
}

} // namespace vigilex
