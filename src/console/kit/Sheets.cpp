/*
 * Presents dialogs as non-blocking, window-modal sheets that delete themselves when closed, and
 * wires a sheet's cancel and confirm buttons to reject and accept it.
 */
#include "console/kit/Sheets.h"

#include <QAbstractButton>

namespace vigilex::kit {

void openSheet(QDialog *sheet)
{
    if (!sheet) {
        return;
    }
    // Because the sheet deletes itself on close, callers must not keep a plain pointer to it
    // afterwards.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

void connectSheetButtons(QDialog *sheet, QAbstractButton *cancel, QAbstractButton *confirm,
                         std::function<bool()> onConfirm)
{
    if (cancel) {
        QObject::connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    }
    if (confirm) {
        QObject::connect(confirm, &QAbstractButton::clicked, sheet, [sheet, onConfirm = std::move(onConfirm)] {
            if (!onConfirm || onConfirm()) {
                sheet->accept();
            }
        });
    }
}

} // namespace vigilex::kit
