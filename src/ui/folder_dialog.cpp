#include "ui/folder_dialog.h"

#include <QFileInfo>

namespace spurfix::ui {

NewFolderDialog::NewFolderDialog() = default;

void NewFolderDialog::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QFileInfo chosen(files.constFirst());
        if (!chosen.exists() && chosen.absoluteDir().exists()) {
            QDialog::accept();  // a new folder: Qt's own check would refuse it as not found
            return;
        }
    }
    QFileDialog::accept();
}

std::unique_ptr<NewFolderDialog> BuildFolderDialog(const QString& caption, const QString& initial) {
    auto dialog = std::make_unique<NewFolderDialog>();
    // Qt's own dialog speaks German through the loaded translation, and takes new names.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setWindowTitle(caption);
    if (!initial.isEmpty() && QFileInfo(initial).isDir()) {
        dialog->setDirectory(initial);
    }
    return dialog;
}

}  // namespace spurfix::ui
