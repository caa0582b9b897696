/*
 * Wraps Qt's save dialog so that a file name in a folder that does not exist is reported through
 * the caller's callback, and the dialog stays open. BuildSaveDialog sets it up from a SaveRequest.
 */
#include "ui/save_file_dialog.h"

#include <QFileInfo>

namespace spurfix::ui {

SaveFileDialog::SaveFileDialog(ReportError reportError) : reportError_(std::move(reportError)) {}

void SaveFileDialog::accept() {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QFileInfo chosen(files.constFirst());
        // A chosen folder passes through; a file name needs its parent to exist. For example,
        // /tmp/x/a.txt without /tmp/x is refused.
        if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
            reportError_(
                QStringLiteral("Der Ordner \"%1\" existiert nicht.").arg(chosen.absolutePath()));
            return;
        }
    }
    QFileDialog::accept();
}

std::unique_ptr<SaveFileDialog> BuildSaveDialog(const SaveRequest& request,
                                                SaveFileDialog::ReportError reportError) {
    auto dialog = std::make_unique<SaveFileDialog>(std::move(reportError));
    // Qt's own dialog speaks German through the loaded translation.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(request.filter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    // An empty start folder, or one that is no longer a folder, leaves the start folder to the
    // dialog's own choice.
    if (!request.folder.isEmpty() && QFileInfo(request.folder).isDir()) {
        dialog->setDirectory(request.folder);
    }
    dialog->selectFile(request.fileName);
    return dialog;
}

}  // namespace spurfix::ui
