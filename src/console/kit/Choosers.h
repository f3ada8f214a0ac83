#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vigilex::kit {

// The desktop's pickers and opener, behind small interfaces: views take them from their environment, so
// tests answer a choice instead of showing a dialog, and never start a browser or a file manager. Every
// chooser returns at once; the answer (none when cancelled) arrives later through the callback.

class FolderChooser
{
public:
    using Chosen = std::function<void(std::optional<QString> folder)>;
    virtual ~FolderChooser();
    virtual void chooseFolder(QWidget *parent, const QString &title, const QString &startFolder, Chosen onChosen) = 0;
    // The same with the confirming button titled `acceptLabel` ("Watch Folder"); choosers that cannot
    // name their button ask as chooseFolder() does.
    virtual void chooseFolderWithButton(QWidget *parent, const QString &title, const QString &startFolder,
                                        const QString &acceptLabel, Chosen onChosen);
};

class FileChooser
{
public:
    using Chosen = std::function<void(std::optional<QString> file)>;
    virtual ~FileChooser();
    // An existing file to open; `nameFilters` as QFileDialog takes them ("JSON (*.json)").
    virtual void chooseFileToOpen(QWidget *parent, const QString &title, const QStringList &nameFilters,
                                  Chosen onChosen) = 0;
    // A file to write, starting from `suggestedPath`.
    virtual void chooseFileToSave(QWidget *parent, const QString &title, const QString &suggestedPath,
                                  const QStringList &nameFilters, Chosen onChosen) = 0;
};

class FileOpener
{
public:
    virtual ~FileOpener();
    // Shows a folder (or the folder of a file) in the desktop's own file manager. False when nothing
    // could be started.
    virtual bool showInFileManager(const QString &path) = 0;
    // Opens a web address with the desktop's browser. Only http and https are opened.
    virtual bool openWebAddress(const QUrl &url) = 0;
};

// The desktop's own: QFileDialog opened window-modal with open(), QDesktopServices.
class DesktopFolderChooser : public FolderChooser
{
public:
    void chooseFolder(QWidget *parent, const QString &title, const QString &startFolder, Chosen onChosen) override;
    // Qt's own dialog (not the desktop's), whose confirming button can be named.
    void chooseFolderWithButton(QWidget *parent, const QString &title, const QString &startFolder,
                                const QString &acceptLabel, Chosen onChosen) override;
};

class DesktopFileChooser : public FileChooser
{
public:
    void chooseFileToOpen(QWidget *parent, const QString &title, const QStringList &nameFilters,
                          Chosen onChosen) override;
    void chooseFileToSave(QWidget *parent, const QString &title, const QString &suggestedPath,
                          const QStringList &nameFilters, Chosen onChosen) override;
};

class DesktopFileOpener : public FileOpener
{
public:
    bool showInFileManager(const QString &path) override;
    bool openWebAddress(const QUrl &url) override;
};

} // namespace vigilex::kit
