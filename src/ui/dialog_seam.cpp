/*
 * Builds the program's message, input, save and folder dialogs and sends every modal question
 * through a Prompter that can be swapped out. CurrentPrompter returns the installed prompter,
 * which starts as a file-level real one. SetPrompter swaps it and falls back to the real one on
 * nullptr. Each Prompter method builds its dialog with a Build function, runs it modally and turns
 * the button or result into an Answer or an optional string. Message and input boxes are Centred,
 * so they are placed on the screen once shown.
 */
#include "ui/dialog_seam.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/application_title.h"
#include "ui/folder_dialog.h"
#include "ui/screen_centre.h"

namespace spurfix::ui {

namespace {
// Lives for the whole program, so the current prompter always has something to fall back to.
Prompter realPrompter;
// Never null, since SetPrompter maps nullptr to the real prompter; CurrentPrompter dereferences it
// without a check.
Prompter* currentPrompter = &realPrompter;

// Centred on the screen once laid out: its size is known only when it is shown.
template <class Dialog>
class Centred : public Dialog {
  protected:
    void showEvent(QShowEvent* event) override {
        // The base handler runs first, so the dialog has its laid-out size before it is centred.
        Dialog::showEvent(event);
        CentreOnScreen(*this);
    }
};
}  // namespace

Prompter& CurrentPrompter() {
    return *currentPrompter;
}

void SetPrompter(Prompter* prompter) {
    currentPrompter = prompter ? prompter : &realPrompter;
}

std::unique_ptr<QMessageBox> BuildMessageBox(BoxKind kind, const QString& text) {
    std::unique_ptr<QMessageBox> box = std::make_unique<Centred<QMessageBox>>();
    QString display = text;
    // Edits a copy, so the caller's text keeps its "\r\n" pairs; the box gets plain line breaks.
    box->setText(display.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box->setWindowModality(Qt::ApplicationModal);
    // Every kind gets OK as its default and Escape button; only Confirmation and ExportDone
    // replace the Escape button below.
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    switch (kind) {
        case BoxKind::Error:
            box->setWindowTitle(QStringLiteral("Fehler"));
            box->setIcon(QMessageBox::Critical);
            break;
        case BoxKind::Confirmation: {
            box->setWindowTitle(QStringLiteral("Bestätigung"));
            box->setIcon(QMessageBox::Question);
            QPushButton* cancel =
                box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
            // Esc then counts as Abbrechen, which message maps to Answer::Cancel.
            box->setEscapeButton(cancel);
            break;
        }
        case BoxKind::ExportDone: {
            box->setWindowTitle(QStringLiteral("Bestätigung"));
            box->setIcon(QMessageBox::Question);
            // Esc and the close box go back to the output page: a key pressed in a hurry
            // must not end the program.
            QPushButton* another =
                box->addButton(QStringLiteral("Weitere Ausgabe"), QMessageBox::ActionRole);
            box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
            // Esc gives the ActionRole button, so message returns Answer::Another for it.
            box->setEscapeButton(another);
            break;
        }
        case BoxKind::Plain:
            box->setWindowTitle(ApplicationTitle());
            box->setIcon(QMessageBox::NoIcon);
            break;
        case BoxKind::DefaultError:
            box->setWindowTitle(ApplicationTitle());
            box->setIcon(QMessageBox::Critical);
            break;
    }
    return box;
}

std::unique_ptr<QInputDialog> BuildInputBox(const QString& caption, const QString& prompt,
                                            const QString& initial) {
    std::unique_ptr<QInputDialog> box = std::make_unique<Centred<QInputDialog>>();
    box->setWindowTitle(caption);
    box->setLabelText(prompt);
    box->setTextValue(initial);
    box->setOkButtonText(QStringLiteral("OK"));
    box->setCancelButtonText(QStringLiteral("Abbrechen"));
    return box;
}

// Any role other than accept and action, including Abbrechen's RejectRole, counts as Cancel. For
// example, Esc on an ExportDone box clicks "Weitere Ausgabe", whose ActionRole gives Another.
Answer Prompter::message(BoxKind kind, const QString& text) {
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(kind, text);
    box->exec();
    // No button was recorded as clicked, so there is no role to map.
    if (box->clickedButton() == nullptr) {
        return Answer::Cancel;
    }
    switch (box->buttonRole(box->clickedButton())) {
        case QMessageBox::AcceptRole:
            return Answer::Ok;
        case QMessageBox::ActionRole:
            return Answer::Another;
        default:
            return Answer::Cancel;
    }
}

std::optional<QString> Prompter::askText(const QString& caption, const QString& prompt,
                                         const QString& initial) {
    const std::unique_ptr<QInputDialog> box = BuildInputBox(caption, prompt, initial);
    // An accepted box returns its text even when it is empty; only a rejected box gives nothing.
    if (box->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return box->textValue();
}

std::optional<QString> Prompter::askSaveFileName(const SaveRequest& request) {
    const std::unique_ptr<SaveFileDialog> dialog = BuildSaveDialog(
        request,
        [](const QString& message) { CurrentPrompter().message(BoxKind::Error, message); });
    // An accepted dialog with no selected file counts as cancelled.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

std::optional<QString> Prompter::askFolder(const QString& caption, const QString& initial) {
    const std::unique_ptr<NewFolderDialog> dialog = BuildFolderDialog(caption, initial);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

// Returns exec's result code, so an overriding prompter can answer with QDialog::Accepted or
// Rejected without showing anything.
int Prompter::runDialog(QDialog& dialog) {
    return dialog.exec();
}

}  // namespace spurfix::ui
