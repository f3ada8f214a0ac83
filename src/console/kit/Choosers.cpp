/*
 * Desktop versions of the chooser and opener interfaces. Each chooser builds a QFileDialog through
 * makeDialog, which wires the caller's callback to the dialog's selection and rejection signals.
 * It then sets the mode and opens the dialog without blocking, so the call returns before the user
 * answers. The dialog deletes itself on close, and a shared flag inside makeDialog lets the
 * callback run at most once. The opener hands folders to the desktop file manager helper and hands
 * web addresses to QDesktopServices after a scheme check.
 */
#include "console/kit/Choosers.h"

#include "console/kit/FileManager.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace vigilex::kit {

FolderChooser::~FolderChooser() = default;
FileChooser::~FileChooser() = default;
FileOpener::~FileOpener() = default;

void FolderChooser::chooseFolderWithButton(QWidget *parent, const QString &title, const QString &startFolder,
                                           const QString &, Chosen onChosen)
{
    // The base version drops acceptLabel and asks exactly as chooseFolder does, so a subclass that
    // overrides only chooseFolder still answers.
    chooseFolder(parent, title, startFolder, std::move(onChosen));
}

namespace {

// A file dialog that deletes itself when answered, and answers exactly once.
QFileDialog *makeDialog(QWidget *parent, const QString &title,
                        const std::function<void(std::optional<QString>)> &onChosen)
{
    auto *dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a parent there is no window to block on its own, so the dialog blocks the whole
    // application instead.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Both lambdas share this flag: whichever signal arrives first answers, and any later signal
    // of either kind is ignored.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [onChosen, answered](const QString &file) {
        if (!*answered) {
            *answered = true;
            if (onChosen) {
                onChosen(file);
            }
        }
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [onChosen, answered] {
        if (!*answered) {
            *answered = true;
            if (onChosen) {
                onChosen(std::nullopt);
            }
        }
    });
    return dialog;
}

} // namespace

void DesktopFolderChooser::chooseFolder(QWidget *parent, const QString &title, const QString &startFolder,
                                        Chosen onChosen)
{
    QFileDialog *dialog = makeDialog(parent, title, onChosen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(startFolder);
    dialog->open();
}

void DesktopFolderChooser::chooseFolderWithButton(QWidget *parent, const QString &title, const QString &startFolder,
                                                  const QString &acceptLabel, Chosen onChosen)
{
    QFileDialog *dialog = makeDialog(parent, title, onChosen);
    // Forces Qt's own dialog so that the accept label set below is the one shown.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, acceptLabel);
    dialog->setDirectory(startFolder);
    dialog->open();
}

void DesktopFileChooser::chooseFileToOpen(QWidget *parent, const QString &title, const QStringList &nameFilters,
                                          Chosen onChosen)
{
    QFileDialog *dialog = makeDialog(parent, title, onChosen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(nameFilters);
    dialog->open();
}

void DesktopFileChooser::chooseFileToSave(QWidget *parent, const QString &title, const QString &suggestedPath,
                                          const QStringList &nameFilters, Chosen onChosen)
{
    QFileDialog *dialog = makeDialog(parent, title, onChosen);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters);
    dialog->selectFile(suggestedPath);
    dialog->open();
}

bool DesktopFileOpener::showInFileManager(const QString &path)
{
    return openInDesktopFileManager(path);
}

bool DesktopFileOpener::openWebAddress(const QUrl &url)
{
    // Any other scheme, such as file or an empty one, is refused before the desktop is asked.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace vigilex::kit
