/*
 * Builds the add-season dialog as a form whose controls mirror an AddSeasonSheetModel. Each
 * control starts from a model field, and its change signal writes back into the model. refresh()
 * reads the model to enable "Add" and to show or hide the year row. It runs once at the end of
 * construction and again after the set picker or the recurring box changes. add() is the confirm
 * action given to the sheet buttons. It calls onAdd with the model's built schedule only when
 * canAdd holds.
 */
#include "console/credentials/AddSeasonSheet.h"

#include "console/kit/Buttons.h"
#include "console/kit/Sheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>

namespace vigilex {

namespace {
constexpr int kSeasonSheetWidth = 400;

// A picker of `count` numbered items (1 ... count), each labelled by `title`.
QComboBox *numberPicker(const QString &objectName, const QString &accessibleName, int count,
                        const std::function<QString(int)> &title, int minimumWidth, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->setObjectName(objectName);
    picker->setAccessibleName(accessibleName);
    // Item at index i carries the number i + 1 as its text source and its data. The constructor
    // relies on this when it maps a 1-based month or day to an index and back. A count of 0 gives
    // an empty picker.
    for (int value = 1; value <= count; ++value) {
        picker->addItem(title(value), value);
    }
    picker->setMinimumWidth(minimumWidth);
    return picker;
}

QComboBox *monthPicker(const QString &objectName, QWidget *parent)
{
    return numberPicker(
        objectName, QStringLiteral("Month"), 12, [](int month) { return SeasonViewsModel::shortMonthName(month); }, 80,
        parent);
}

QComboBox *dayPicker(const QString &objectName, QWidget *parent)
{
    return numberPicker(
        objectName, QStringLiteral("Day"), 31, [](int day) { return QString::number(day); }, 60, parent);
}

QSpinBox *stepper(const QString &prefix, int minimum, int maximum, const QString &objectName, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(objectName);
    spin->setPrefix(prefix);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    // No group separator, so a year reads as four bare digits in every locale.
    spin->setGroupSeparatorShown(false);
    spin->setFixedWidth(140);
    return spin;
}
} // namespace

AddSeasonSheet::AddSeasonSheet(QStringList credentialSetNames, int currentYear, AddAction onAdd, QWidget *parent)
    : QDialog(parent), m_model(std::move(credentialSetNames), currentYear), m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("AddSeasonSheet"));
    setWindowTitle(QStringLiteral("Add Season"));
    setFixedWidth(kSeasonSheetWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    layout->addWidget(kit::sheetTitle(QStringLiteral("Add Season"), this));

    auto *form = new QFormLayout();
    m_form = form;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_setPicker = new QComboBox(this);
    m_setPicker->setObjectName(QStringLiteral("credentialSetPicker"));
    m_setPicker->setAccessibleName(QStringLiteral("Credential Set"));
    const QStringList titles = m_model.pickerTitles();
    const QStringList values = m_model.pickerValues();
    // Item text comes from the titles and item data from the values. pickerValues needs at least
    // as many entries as pickerTitles, and currentData later hands the value, not the title, back
    // to the model.
    for (int i = 0; i < titles.size(); ++i) {
        m_setPicker->addItem(titles[i], values[i]);
    }
    // indexOf gives -1 when the selected name is not among the values, which leaves the picker
    // with no current item.
    m_setPicker->setCurrentIndex(static_cast<int>(values.indexOf(m_model.selectedName())));
    form->addRow(QStringLiteral("Credential Set:"), m_setPicker);

    auto dateRow = [](QComboBox *month, QComboBox *day) {
        auto *row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(month);
        row->addWidget(day);
        row->addStretch(1);
        return row;
    };
    m_startMonth = monthPicker(QStringLiteral("startMonthPicker"), this);
    m_startDay = dayPicker(QStringLiteral("startDayPicker"), this);
    m_endMonth = monthPicker(QStringLiteral("endMonthPicker"), this);
    m_endDay = dayPicker(QStringLiteral("endDayPicker"), this);
    // Model fields are 1-based and indices 0-based. For example, startMonth 3 selects index 2, the
    // third month.
    m_startMonth->setCurrentIndex(m_model.startMonth - 1);
    m_startDay->setCurrentIndex(m_model.startDay - 1);
    m_endMonth->setCurrentIndex(m_model.endMonth - 1);
    m_endDay->setCurrentIndex(m_model.endDay - 1);
    form->addRow(QStringLiteral("Start:"), dateRow(m_startMonth, m_startDay));
    form->addRow(QStringLiteral("End:"), dateRow(m_endMonth, m_endDay));

    m_priority = stepper(QStringLiteral("Priority: "), AddSeasonSheetModel::kMinPriority,
                         AddSeasonSheetModel::kMaxPriority, QStringLiteral("priorityStepper"), this);
    m_priority->setValue(m_model.priority);
    form->addRow(QString(), m_priority);

    m_recurring = new QCheckBox(QStringLiteral("Recurring yearly"), this);
    m_recurring->setObjectName(QStringLiteral("recurringSwitch"));
    m_recurring->setChecked(m_model.recurring);
    form->addRow(QString(), m_recurring);

    m_year = stepper(QStringLiteral("Year: "), AddSeasonSheetModel::kMinYear, AddSeasonSheetModel::kMaxYear,
                     QStringLiteral("yearStepper"), this);
    m_year->setValue(m_model.year);
    m_model.year = m_year->value(); // a current year outside the stepper's range is held within it
    form->addRow(QString(), m_year);
    layout->addLayout(form);

    const kit::SheetButtons buttons =
        kit::addSheetButtons(layout, this, QStringLiteral("Add"), QStringLiteral("addButton"), 16);
    m_addButton = buttons.confirm;
    kit::makeProminent(m_addButton);

    // The signals are connected only after every control has its initial value, so setting those
    // values does not write back into the model. This is why the year is copied back by hand
    // above.
    connect(m_setPicker, &QComboBox::currentIndexChanged, this, [this](int) {
        m_model.setSelectedName(m_setPicker->currentData().toString());
        refresh();
    });
    // Date, priority and year changes only update the model and do not call refresh. The Add
    // button's state is recomputed only on set and recurring changes.
    connect(m_startMonth, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.startMonth = i + 1; });
    connect(m_startDay, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.startDay = i + 1; });
    connect(m_endMonth, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.endMonth = i + 1; });
    connect(m_endDay, &QComboBox::currentIndexChanged, this, [this](int i) { m_model.endDay = i + 1; });
    connect(m_priority, &QSpinBox::valueChanged, this, [this](int value) { m_model.priority = value; });
    connect(m_year, &QSpinBox::valueChanged, this, [this](int value) { m_model.year = value; });
    connect(m_recurring, &QCheckBox::toggled, this, [this](bool on) {
        m_model.recurring = on;
        refresh();
    });
    // The confirm action returns add()'s result, so a false result keeps the sheet open.
    kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [this] { return add(); });
    // The first refresh sets the button and the year row before the dialog is visible, so it never
    // resizes here.
    refresh();
}

void AddSeasonSheet::refresh()
{
    m_addButton->setEnabled(m_model.canAdd());
    // Acts only when the row's visibility differs from what the model wants, so repeated refreshes
    // do not resize the dialog.
    if (m_form->isRowVisible(m_year) != m_model.showsYear()) {
        m_form->setRowVisible(m_year, m_model.showsYear());
        // Grow or shrink with the year row, so no gap stays where it was.
        if (isVisible()) {
            // Activating the layout first makes adjustSize use the size hint without the year row,
            // or with it again. This is skipped while the dialog is hidden.
            layout()->activate();
            adjustSize();
        }
    }
}

bool AddSeasonSheet::add()
{
    // Checked again, because the model can change after the last refresh without the button being
    // updated.
    if (!m_model.canAdd()) {
        return false;
    }
    // With no add action the sheet still returns true and closes.
    if (m_onAdd) {
        m_onAdd(m_model.buildSchedule());
    }
    return true;
}

} // namespace vigilex
