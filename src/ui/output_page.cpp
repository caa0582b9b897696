// The output page: the export and the question how to go on.
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <memory>

#include "export/output_table.h"
#include "ui/byte_text.h"
#include "ui/dialog_seam.h"
#include "ui/page_frame.h"
#include "ui/preview_model.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

void TForm1::buildOutputPage() {
    Sheet_Output = MakePage(PageControl1, QStringLiteral("Sheet_Output"));
    PageControl1->addWidget(Sheet_Output);
    StaticText9 =
        MakeTitleBand(Sheet_Output, QStringLiteral("StaticText9"), QStringLiteral(" Ausgeben"));
    Panel15 = Make<QFrame>(Sheet_Output, QStringLiteral("Panel15"),
                           QRect(kBorder, kBorder + kTitleHeight, kInnerWidth, 8));
    GroupBox1 = Make<QGroupBox>(Sheet_Output, QStringLiteral("GroupBox1"),
                                QRect(kBorder, kBorder + kTitleHeight + 8, kInnerWidth,
                                      kBarTop - (kBorder + kTitleHeight + 8)));
    StaticText1 = MakeWithText<QLabel>(GroupBox1, QStringLiteral("StaticText1"),
                                       QStringLiteral("Daten exportieren:"), QRect(12, 6, 200, 16));
    // Rows of 16 pixels, so that the copy, the image, their layouts and the note on both
    // fit below the lists.
    const auto row = [](int column, int index) { return QRect(column, 22 + 16 * index, 290, 16); };
    // One choice per output, in the order and with the names the table of outputs gives.
    auto* formats = new QButtonGroup(GroupBox1);
    int index = 0;
    for (const exporting::OutputEntry& entry : exporting::Outputs()) {
        auto* choice = MakeWithText<QRadioButton>(
            GroupBox1, QString::fromUtf8(entry.controlName.data(), entry.controlName.size()),
            QString::fromUtf8(entry.choice.data(), entry.choice.size()), row(12, index++));
        formats->addButton(choice);
        outputChoice(entry.kind) = choice;
    }
    OutputAsText->setChecked(true);
    // The layout of the copy and of the image, beneath them and taken only with them.
    CopyWithFolders = MakeWithText<QRadioButton>(GroupBox1, QStringLiteral("CopyWithFolders"),
                                                 QStringLiteral("mit Verzeichnissen"),
                                                 row(32, index).translated(0, 1));
    CopyWithFolders->setChecked(true);
    CopyInOneFolder = MakeWithText<QRadioButton>(GroupBox1, QStringLiteral("CopyInOneFolder"),
                                                 QStringLiteral("alle Lieder in einem Verzeichnis"),
                                                 row(32, index + 1).translated(0, 1));
    // A player lists at most 255 entries per folder: both layouts split a fuller folder, and
    // the note below them, in line with both, says so.
    const int noteTop = CopyInOneFolder->geometry().bottom() + 1;
    LayoutNote = MakeWithText<QLabel>(
        GroupBox1, QStringLiteral("LayoutNote"),
        QStringLiteral(
            "mehr als 255 Lieder eines Verzeichnisses werden auf Verzeichnisse zu je 255 verteilt"),
        QRect(32, noteTop, kInnerWidth - 32 - 6, GroupBox1->height() - 2 - noteTop));
    LayoutNote->setWordWrap(true);
    LayoutNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layouts = new QButtonGroup(GroupBox1);
    for (QRadioButton* layout : {CopyWithFolders, CopyInOneFolder}) {
        layouts->addButton(layout);
        layout->setEnabled(false);
    }
    LayoutNote->setEnabled(false);
    connect(formats, &QButtonGroup::buttonToggled, GroupBox1, [this] {
        const bool laidOut = exporting::OutputOf(chosenOutput()).laidOut;
        CopyWithFolders->setEnabled(laidOut);
        CopyInOneFolder->setEnabled(laidOut);
        LayoutNote->setEnabled(laidOut);
        ForOldPlayers->setEnabled(laidOut);
    });
    // The songs of the copy and the image with tags older players read; the room beside the
    // heading of the choices is the only room the page has left.
    ForOldPlayers = MakeWithText<QCheckBox>(GroupBox1, QStringLiteral("ForOldPlayers"),
                                            QStringLiteral("Für ältere Spieler aufbereiten"),
                                            QRect(kInnerWidth - 200, 5, 196, 18));
    ForOldPlayers->setEnabled(false);
    ForOldPlayers->setToolTip(QStringLiteral(
        "Für die nummerierte Kopie und das CD-Abbild: Tags als ID3v2.3 mit ID3v1 und den "
        "Titeln der Liste, große Bilder verkleinert, APE-Tags entfernt; Dateien, die keine MP3 "
        "sind, bleiben weg. Die Lieder der Quelle bleiben unverändert."));
    Panel16 = MakeBottomBar(Sheet_Output, QStringLiteral("Panel16"));
    BackToPreview = MakeBackButton(Panel16, QStringLiteral("BackToPreview"), true);
    SaveButton =
        MakeForwardButton(Panel16, QStringLiteral("SaveButton"), QStringLiteral("Fertig!"));

    onClick(BackToPreview, &TForm1::BackToPreviewClick);
    onClick(SaveButton, &TForm1::SaveButtonClick);
}

QRadioButton*& TForm1::outputChoice(exporting::OutputKind kind) {
    switch (kind) {
        case exporting::OutputKind::TextList:
            return OutputAsText;
        case exporting::OutputKind::Playlist:
            return OutputAsPlaylist;
        case exporting::OutputKind::CdInsert:
            return OutputAsInsert;
        case exporting::OutputKind::NumberedCopy:
            return OutputAsCopy;
        case exporting::OutputKind::CdImage:
            break;
    }
    return OutputAsImage;
}

exporting::OutputKind TForm1::chosenOutput() const {
    for (const exporting::OutputEntry& entry : exporting::Outputs()) {
        if (const QRadioButton* choice = const_cast<TForm1&>(*this).outputChoice(entry.kind);
            choice->isChecked()) {
            return entry.kind;
        }
    }
    return exporting::OutputKind::TextList;
}

void TForm1::storeOutputOptions(core::OutputOptions& output) const {
    output.kind = chosenOutput();
    output.layout = CopyInOneFolder->isChecked() ? exporting::CopyLayout::OneFolder
                                                 : exporting::CopyLayout::Folders;
    output.forOldPlayers = ForOldPlayers->isChecked();
}

void TForm1::SaveButtonClick() {
    storeOptions();
    // The page only chooses: the job writes with the output the table names.
    const exporting::OutputEntry& output = exporting::OutputOf(job_.output().kind);
    const auto text = [](std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    };
    std::optional<QString> target;
    if (output.target == exporting::TargetKind::Folder) {
        target = CurrentPrompter().askFolder(text(output.folderCaption), lastTarget(output.kind));
    } else {
        SaveDialog1 = {text(output.proposedName), text(output.suffix), text(output.filter),
                       lastTarget(output.kind)};
        target = CurrentPrompter().askSaveFileName(SaveDialog1);
    }
    if (!target) {
        return;
    }
    const std::string targetPath = QFile::encodeName(*target).toStdString();
    std::string remark;
    bool complete = false;
    const bool written = runInBackground(text(output.workName), [&](WorkProgress& progress) {
        remark = job_.write(targetPath, progress);
        complete = true;
    });
    if (!written && !complete) {
        return;  // stopped: the target is as it was, the page stays
    }
    rememberTarget(output.kind, *target);
    // "Abbrechen" may have come after the last byte: the output is whole all the same,
    // and the remark says so.
    QString message = QStringLiteral("Die Daten wurden erfolgreich exportiert!");
    if (!remark.empty()) {
        message += QStringLiteral("\r\n\r\n") + QString::fromStdString(remark).replace(
                                                    QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    message += QStringLiteral(
        "\r\n\r\nKlicken sie [OK] um zurück zum Anfang zu kommen oder [Abbrechen] um Spurfix "
        "zu beenden.");
    const Answer answer = CurrentPrompter().message(BoxKind::ExportDone, message);
    if (answer == Answer::Ok) {
        showPage(Sheet_About);
        return;
    }
    if (answer == Answer::Another) {
        // The same list once more, into another output: nothing is read again.
        showPage(Sheet_Output);
        return;
    }
    emit terminationRequested();
    QCoreApplication::exit(0);
}

void TForm1::BackToPreviewClick() {
    showPage(Sheet_Preview);
}

}  // namespace spurfix::ui
