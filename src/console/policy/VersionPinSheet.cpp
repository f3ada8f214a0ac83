/*
 * Builds a fixed-width sheet for choosing one offered app and a version to pin. The app combo
 * starts with a placeholder entry whose data is an empty string. Each offered identifier follows
 * with its last dot-separated part as the label and the whole identifier as the data. Every change
 * of app or version asks canAddPin again whether confirm is enabled. Confirming hands both values
 * to `add`, and its result goes to connectSheetButtons.
 */
#include "console/policy/VersionPinSheet.h"

#include "console/kit/Buttons.h"
#include "console/kit/Sheets.h"
#include "console/kit/Widgets.h"
#include "console/policy/PolicyEditorRules.h"
#include "console/roster/KnownAppCatalogue.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vigilex {

using namespace policyeditor;

VersionPinSheet::VersionPinSheet(const QStringList &offered, std::function<bool(const QString &, const QString &)> add,
                                 QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("versionPinSheet"));
    setWindowTitle(QStringLiteral("Pin App Version"));
    setAccessibleName(QStringLiteral("Pin App Version"));
    setFixedWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(kit::sheetTitle(QStringLiteral("Pin App Version"), this), 0, Qt::AlignHCenter);
    auto *apps = new QComboBox(this);
    apps->setObjectName(QStringLiteral("pinApp"));
    apps->setAccessibleName(QStringLiteral("App"));
    apps->setMaximumWidth(300);
    // The placeholder's empty data is what canAddPin and `add` receive while no app is chosen.
    apps->addItem(selectAnApp, QString());
    for (const QString &id : offered) {
        apps->addItem(KnownAppCatalogue::lastIdentifierPart(id), id);
    }
    auto *version = new QLineEdit(this);
    version->setObjectName(QStringLiteral("pinVersion"));
    version->setPlaceholderText(QStringLiteral("Version (e.g. 4.2.1)"));
    version->setAccessibleName(QStringLiteral("Version"));
    version->setMaximumWidth(200);
    // With nothing to offer, both inputs are hidden and kept out of the layout, and a note takes
    // their place. The confirm button still exists and is judged from the placeholder's empty
    // data.
    if (offered.isEmpty()) {
        apps->hide();
        version->hide();
        layout->addWidget(kit::textLabel(allPinned, kit::TextStyle::body, kit::Foreground::secondary,
                                         QStringLiteral("allPinned"), this),
                          0, Qt::AlignHCenter);
    } else {
        layout->addWidget(apps, 0, Qt::AlignHCenter);
        layout->addWidget(version, 0, Qt::AlignHCenter);
    }
    const kit::SheetButtons buttons =
        kit::addSheetButtons(layout, this, QStringLiteral("Add Pin"), QStringLiteral("confirmPin"), 8);
    const auto update = [apps, version, confirm = buttons.confirm] {
        confirm->setEnabled(canAddPin(apps->currentData().toString(), version->text()));
    };
    connect(apps, &QComboBox::currentIndexChanged, this, update);
    connect(version, &QLineEdit::textChanged, this, update);
    // Run once so the button starts in the right state before any edit.
    update();
    // `add` is moved into the handler, and the combo and field are read only when confirm is
    // pressed.
    kit::connectSheetButtons(this, buttons.cancel, buttons.confirm, [apps, version, add = std::move(add)] {
        return add(apps->currentData().toString(), version->text());
    });
}

} // namespace vigilex
