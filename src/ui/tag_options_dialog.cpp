/*
 * Builds a fixed-size modal dialog with the tag options: titles from the tags with their template,
 * playing times, and the check for songs that trip players. The constructor places each control,
 * sets the template's enabled state once and then connects the clicks. ask() remembers the four
 * values, runs the dialog through the prompter, and puts them back where it was not accepted. So
 * the controls hold the options last confirmed, which the main window reads. The help button shows
 * the placeholders the template understands.
 */
#include "ui/tag_options_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/dialog_seam.h"
#include "ui/page_frame.h"

namespace spurfix::ui {

TagOptionsDialog::TagOptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TagOptionsDialog"));
    setWindowTitle(QStringLiteral("Tags"));
    setModal(true);
    setFixedSize(326, 146);
    TitlesFromTags =
        MakeWithText<QCheckBox>(this, QStringLiteral("TitlesFromTags"),
                                QStringLiteral("Titel aus den Tags lesen"), QRect(8, 8, 310, 18));
    TagTitleTemplate =
        Make<QLineEdit>(this, QStringLiteral("TagTitleTemplate"), QRect(26, 30, 254, 24));
    TagTitleTemplate->setText(QStringLiteral("%INTERPRET% - %TITEL%"));
    ButtonTagTmplHelp = MakeWithText<QPushButton>(this, QStringLiteral("ButtonTagTmplHelp"),
                                                  QStringLiteral("?"), QRect(286, 30, 32, 24));
    ButtonTagTmplHelp->setAutoDefault(true);
    ShowPlayingTimes =
        MakeWithText<QCheckBox>(this, QStringLiteral("ShowPlayingTimes"),
                                QStringLiteral("Spieldauer anzeigen"), QRect(8, 62, 310, 18));
    CheckSongs = MakeWithText<QCheckBox>(this, QStringLiteral("CheckSongs"),
                                         QStringLiteral("Prüfen, worüber Spieler stolpern"),
                                         QRect(8, 84, 310, 18));
    CheckSongs->setChecked(true);
    CheckSongs->setToolTip(QStringLiteral(
        "Während Tags oder Spieldauern gelesen werden: Dateien, die keine MP3 sind, "
        "ungewöhnliche Abtastraten, variable Bitrate ohne VBR-Kopf, ID3v2.4-Tags, große "
        "Bilder. Die Vorschau markiert solche Lieder."));
    ButtonOk = MakeButton(this, QStringLiteral("ButtonOk"), QStringLiteral("OK"), false);
    ButtonOk->setGeometry(140, 112, 86, 26);
    // OK is the default button, so Enter accepts the dialog.
    ButtonOk->setDefault(true);
    ButtonCancel =
        MakeButton(this, QStringLiteral("ButtonCancel"), QStringLiteral("Abbrechen"), false);
    ButtonCancel->setGeometry(232, 112, 86, 26);
    // The clicked signal comes only from the user, not from setChecked, so the template's enabled
    // state for the initial unchecked box is set here once.
    TitlesFromTagsClick();

    connect(TitlesFromTags, &QCheckBox::clicked, this, [this] { TitlesFromTagsClick(); });
    connect(ButtonTagTmplHelp, &QPushButton::clicked, this, [this] { ButtonTagTmplHelpClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TagOptionsDialog::ask() {
    // The values as they stand before showing, to put back when the dialog is not accepted.
    const bool titles = TitlesFromTags->isChecked();
    const QString pattern = TagTitleTemplate->text();
    const bool times = ShowPlayingTimes->isChecked();
    const bool check = CheckSongs->isChecked();
    TitlesFromTags->setFocus();
    setResult(QDialog::Rejected);  // closing the dialog otherwise is "Abbrechen"
    // Anything but Accepted, closing the window included, restores all four controls.
    if (CurrentPrompter().runDialog(*this) != QDialog::Accepted) {
        TitlesFromTags->setChecked(titles);
        TagTitleTemplate->setText(pattern);
        ShowPlayingTimes->setChecked(times);
        CheckSongs->setChecked(check);
        // setChecked emits no clicked signal, so the template's state is computed again here for
        // the restored checkbox.
        TitlesFromTagsClick();
    }
}

// The template is used only for titles from the tags.
void TagOptionsDialog::TitlesFromTagsClick() {
    const bool enabled = TitlesFromTags->isChecked();
    TagTitleTemplate->setEnabled(enabled);
    SetEnabledLook(TagTitleTemplate, enabled);
}

void TagOptionsDialog::ButtonTagTmplHelpClick() {
    // A plain box whose lines are broken with \r\n; it changes no option.
    CurrentPrompter().message(
        BoxKind::Plain,
        QStringLiteral("Folgende Platzhalter sind möglich:\r\n\r\n%INTERPRET% = Interpret\r\n"
                       "%TITEL% = Titel\r\n%ALBUM% = Album\r\n%JAHR% = Jahr\r\n"
                       "%TITELNR% = Nummer des Titels auf dem Album\r\n\r\nAlle anderen Zeichen "
                       "werden direkt in die Ausgabe übernommen. Lieder ohne Titel in den Tags "
                       "behalten den Titel aus dem Dateinamen.\r\n\r\nIn der Vorlage für "
                       "Verzeichnisse steht %DAUER% für die Spieldauer der Lieder darunter."));
}

}  // namespace spurfix::ui
