#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QAbstractButton;

// Presenting sheets: every console sheet is a QDialog opened here, window-modal over its parent window and
// never blocking (open(), not exec()). The buttons a sheet shows are in Buttons.h.
namespace vigilex::kit {

// Opens `sheet` window-modal over its parent's window without blocking; it deletes itself when closed.
void openSheet(QDialog *sheet);

// Wires a sheet's closing buttons: `cancel` rejects it; `confirm` runs `onConfirm` (when given) and then
// accepts it, unless `onConfirm` returns false (the sheet then stays open, e.g. to show what is wrong).
// Either button may be null.
void connectSheetButtons(QDialog *sheet, QAbstractButton *cancel, QAbstractButton *confirm,
                         std::function<bool()> onConfirm = {});

// Opens `sheet` as the sheet `owner` presents: `current` points at it and `shown` stays true until it
// finishes (unless another sheet has taken its place by then).
template<typename Sheet> void presentSheet(QObject *owner, Sheet *sheet, QPointer<Sheet> &current, bool &shown)
{
    current = sheet;
    shown = true;
    QObject::connect(sheet, &QDialog::finished, owner, [&current, &shown, sheet] {
        if (current == sheet) {
            shown = false;
        }
    });
    openSheet(sheet);
}

} // namespace vigilex::kit
