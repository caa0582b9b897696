// The folders page: folder labels, numbering and sorting.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "ui/dialog_seam.h"
#include "ui/page_frame.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

// Builds the folders page into PageControl1 with its defaults: folder labels on with the template
// "[%NAME%]", numbering on and global, sorting on. The click handlers below only change what is
// enabled; the options reach the job through the change connections the constructor makes after
// all pages are built.
void TForm1::buildDirsPage() {
    Sheet_Dirs = MakePage(PageControl1, QStringLiteral("Sheet_Dirs"));
    PageControl1->addWidget(Sheet_Dirs);
    MakeTitleBand(Sheet_Dirs, QStringLiteral("StaticText11"), QStringLiteral(" Verzeichnisse"));
    QGroupBox* box = MakeContentBox(Sheet_Dirs, QStringLiteral("GroupBoxDirs"));
    UseDirLabels = MakeWithText<QCheckBox>(
        box, QStringLiteral("UseDirLabels"),
        QStringLiteral("Verzeichnisse nach diesem Schema einfügen"), QRect(8, 8, 310, 18));
    UseDirLabels->setChecked(true);
    DirLabelTemplate =
        Make<QLineEdit>(box, QStringLiteral("DirLabelTemplate"), QRect(26, 30, 254, 24));
    DirLabelTemplate->setText(QStringLiteral("[%NAME%]"));
    SetEnabledLook(DirLabelTemplate, true);
    ButtonDirTmplHelp = MakeWithText<QPushButton>(box, QStringLiteral("ButtonDirTmplHelp"),
                                                  QStringLiteral("?"), QRect(286, 30, 32, 24));
    ButtonDirTmplHelp->setAutoDefault(true);
    CountFiles = MakeWithText<QCheckBox>(
        box, QStringLiteral("CountFiles"),
        QStringLiteral("Dateien in den Verzeichnissen nummerieren"), QRect(8, 64, 310, 18));
    CountFiles->setChecked(true);
    CountPerVolume = MakeWithText<QRadioButton>(box, QStringLiteral("CountPerVolume"),
                                                QStringLiteral("globale Nummerierung der Dateien"),
                                                QRect(26, 84, 290, 18));
    CountPerVolume->setChecked(true);
    CountPerDir = MakeWithText<QRadioButton>(
        box, QStringLiteral("CountPerDir"),
        QStringLiteral("Nummerierung der Dateien pro Verzeichnis"), QRect(26, 104, 290, 18));
    // The group, owned by the box, makes the two numbering choices exclusive. CountFiles stays
    // outside it, so switching numbering off keeps whichever choice was last checked.
    auto* countGroup = new QButtonGroup(box);
    countGroup->addButton(CountPerVolume);
    countGroup->addButton(CountPerDir);
    CheckSortData = MakeWithText<QCheckBox>(box, QStringLiteral("CheckSortData"),
                                            QStringLiteral("Verzeichnisse und Dateien sortieren"),
                                            QRect(8, 134, 310, 18));
    CheckSortData->setChecked(true);

    QWidget* bar = MakeBottomBar(Sheet_Dirs, QStringLiteral("BarDirs"));
    BackToFiles = MakeBackButton(bar, QStringLiteral("BackToFiles"), true);
    ForwardToPreview =
        MakeForwardButton(bar, QStringLiteral("ForwardToPreview"), QStringLiteral("Weiter >>"));

    onClick(UseDirLabels, &TForm1::UseDirLabelsClick);
    onClick(ButtonDirTmplHelp, &TForm1::ButtonDirTmplHelpClick);
    onClick(CountFiles, &TForm1::CountFilesClick);
    onClick(BackToFiles, &TForm1::BackToFilesClick);
    onClick(ForwardToPreview, &TForm1::ForwardToPreviewClick);
}

// The template field follows the checkbox in its enabled state and in its colour. Its text is kept
// while it is disabled, so checking the box again brings back the last template.
void TForm1::UseDirLabelsClick() {
    const bool enabled = UseDirLabels->isChecked();
    DirLabelTemplate->setEnabled(enabled);
    SetEnabledLook(DirLabelTemplate, enabled);
}

void TForm1::ButtonDirTmplHelpClick() {
    CurrentPrompter().message(
        BoxKind::Plain,
        QStringLiteral(
            "Folgende Platzhalter sind möglich:\r\n\r\n%NAME% = Name des Verzeichnisses\r\n"
            "%PFAD% = Pfad des Verzeichnisses\r\n%NR% = Nummer des Verzeichnisses\r\n"
            "%DAUER% = Spieldauer der Lieder darunter\r\n\r\nAlle anderen Zeichen werden direkt "
            "in die Ausgabe übernommen."));
}

// Both numbering choices are greyed out with CountFiles and keep their checked state, so switching
// numbering back on restores the earlier choice.
void TForm1::CountFilesClick() {
    const bool enabled = CountFiles->isChecked();
    CountPerVolume->setEnabled(enabled);
    CountPerDir->setEnabled(enabled);
}

void TForm1::BackToFilesClick() {
    showPage(Sheet_Files);
}

// Reads the controls as they stand, enabled or not: with numbering or labels off, countPerFolder
// and labelTemplate still carry the greyed-out values. countPerFolder is true for per-folder
// numbering, and false stands for global numbering.
void TForm1::storeFolderOptions(ListOptions& options) const {
    options.sort = CheckSortData->isChecked();
    options.countPerFolder = CountPerDir->isChecked();
    options.folderLabels = UseDirLabels->isChecked();
    // The template is stored in the local 8-bit encoding, not in UTF-8.
    options.labelTemplate = DirLabelTemplate->text().toLocal8Bit().toStdString();
    options.numbering = CountFiles->isChecked();
}

}  // namespace spurfix::ui
