/*
 * Tests the wizard's output page and the preview before it, on a read tree with two songs in Rock,
 * one in Pop/Live, a cover.jpg and an empty folder Leer. SetUp reads the tree and places the
 * wizard on the folder-options page. Each test moves to Preview and Output, queues file names,
 * folders and answers in the fake prompter, presses SaveButton, and checks the files on disk, the
 * boxes recorded and the page reached. Preview lines are compared as text plus the Qt::UserRole
 * kind, 1 for a label and 2 for a song. With no answer queued, a finished export returns to the
 * first page; Another stays on the output page, and Cancel asks for the program to end.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "support/mp3_frames.h"
#include "support/temp_tree.h"
#include "ui/preview_model.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// The box text after each successful export, with CRLF line breaks inside it.
const QString kConfirmation = QStringLiteral(
    "Die Daten wurden erfolgreich exportiert!\r\n\r\nKlicken sie [OK] um zurück zum Anfang zu "
    "kommen oder "
    "[Abbrechen] um Spurfix zu beenden.");

class OutputPageTest : public WizardTest {
  protected:
    // The tree is read once. The tests then set the page directly instead of clicking through the
    // earlier pages.
    void SetUp() override {
        WizardTest::SetUp();
        tree.folder("src/Pop/Live");
        tree.folder("src/Rock");
        tree.folder("src/Leer");
        tree.file("src/Pop/Live/03_Hit.mp3");
        tree.file("src/Rock/01 - Intro.mp3");
        tree.file("src/Rock/02 - Song.MP3");
        tree.file("src/Rock/cover.jpg");
        ReadFolder(tree.path("src/"));
        form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
    }

    // Each line of the preview with its kind (label, song) as the model gives it.
    QStringList linesWithKinds() const {
        QStringList lines;
        const QAbstractItemModel* model = form->Preview->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            lines << model->index(row, 0).data().toString() + QLatin1Char('|') +
                         QString::number(model->index(row, 0).data(Qt::UserRole).toInt());
        }
        return lines;
    }

    TempTree tree;
    // Under the default options, each folder holding songs gets a label, and numbering runs on
    // across folders: Hit 001, Intro 002, Song 003. Leer gives no label and cover.jpg gives no
    // line.
    const QStringList example = {"[Live]|1", "001 - Hit|2", "[Rock]|1", "002 - Intro|2",
                                 "003 - Song|2"};
};

TEST_F(OutputPageTest, PreviewReadsTheOptionsWhenBuilt) {
    Click(form->ForwardToPreview);
    EXPECT_EQ(page(), form->Sheet_Preview);
    EXPECT_EQ(linesWithKinds(), example);
    Click(form->BackToDirs);
    Click(form->ForwardToPreview);  // built anew, not doubled
    EXPECT_EQ(linesWithKinds(), example);

    form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
    // CountPerDir restarts the count in each folder, so Intro becomes 001. Clicking UseDirLabels
    // turns the labels, which were on, off.
    Click(form->CountPerDir);
    Click(form->UseDirLabels);
    Click(form->ForwardToPreview);
    EXPECT_EQ(linesWithKinds(), (QStringList{"001 - Hit|2", "001 - Intro|2", "002 - Song|2"}));

    form->PageControl1->setCurrentWidget(form->Sheet_Files);
    Click(form->UseSpecificFiles);
    // A click 9 pixels into the first allowed-file row hits its check box and unchecks it. After
    // that only cover is left, numbered 001.
    const QRect mp3 = form->AllowFiles->visualItemRect(form->AllowFiles->item(0));
    UserClick(form->AllowFiles->viewport(), QPoint(mp3.left() + 9, mp3.center().y()));
    ASSERT_EQ(form->AllowFiles->item(0)->checkState(), Qt::Unchecked);
    Click(form->ForwardToDirs);
    Click(form->ForwardToPreview);
    EXPECT_EQ(linesWithKinds(), (QStringList{"001 - cover|2"}));
}

TEST_F(OutputPageTest, ExportAndConfirm) {
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    // Two names are queued: the first export takes liste.txt, and the second save below takes
    // zweite.txt.
    prompter.fileNames = {QString::fromStdString(tree.path("liste.txt")),
                          QString::fromStdString(tree.path("zweite.txt"))};
    Click(form->SaveButton);
    EXPECT_EQ(tree.read("liste.txt"),
              "[Live]\r\n001 - Hit\r\n[Rock]\r\n002 - Intro\r\n003 - Song\r\n");
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::ExportDone);
    EXPECT_EQ(prompter.messages[0].text, kConfirmation);
    EXPECT_EQ(page(), form->Sheet_About);
    EXPECT_EQ(linesWithKinds(), example) << "OK resets nothing";

    form->PageControl1->setCurrentWidget(form->Sheet_Output);
    Click(form->SaveButton);
    ASSERT_EQ(prompter.saveRequests.size(), 2U);
    for (const SaveRequest& request : prompter.saveRequests) {
        EXPECT_EQ(request.fileName, QStringLiteral("spurfix.txt"));
        EXPECT_EQ(request.defaultSuffix, QStringLiteral("txt"));
        EXPECT_EQ(request.filter, QStringLiteral("Textdatei (*.txt)"));
    }
    // 52 bytes is the default list: "[Live]\r\n" 8 + "001 - Hit\r\n" 11 + "[Rock]\r\n" 8 + "002 -
    // Intro\r\n" 13 + "003 - Song\r\n" 12.
    EXPECT_EQ(tree.read("zweite.txt").size(), 52U);
}

// The playlist and the CD insert, chosen with the mouse: their own save dialog, the
// same question at the end, and a second export offers the text file's name again
// once the text file is chosen again.
TEST_F(OutputPageTest, PlaylistAndCdInsert) {
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    EXPECT_TRUE(form->OutputAsText->isChecked()) << "the text file stays the default";
    Click(form->OutputAsPlaylist);
    // The playlist is saved inside the folder that was read.
    prompter.fileNames = {QString::fromStdString(tree.path("src/spurfix.m3u"))};
    Click(form->SaveButton);
    ASSERT_EQ(prompter.saveRequests.size(), 1U);
    EXPECT_EQ(prompter.saveRequests[0].fileName, QStringLiteral("spurfix.m3u"));
    EXPECT_EQ(prompter.saveRequests[0].defaultSuffix, QStringLiteral("m3u"));
    EXPECT_EQ(prompter.saveRequests[0].filter, QStringLiteral("Wiedergabeliste (*.m3u)"));
    // Saved in the folder that was read: the paths are relative to it.
    EXPECT_EQ(tree.read("src/spurfix.m3u"),
              "#EXTM3U\r\n# [Live]\r\n#EXTINF:-1,001 - Hit\r\nPop/Live/03_Hit.mp3\r\n"
              "# [Rock]\r\n#EXTINF:-1,002 - Intro\r\nRock/01 - Intro.mp3\r\n"
              "#EXTINF:-1,003 - Song\r\nRock/02 - Song.MP3\r\n");
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::ExportDone);
    EXPECT_EQ(prompter.messages[0].text, kConfirmation);

    form->PageControl1->setCurrentWidget(form->Sheet_Output);
    Click(form->OutputAsInsert);

    prompter.fileNames = {QString::fromStdString(tree.path("einleger.pdf"))};
    Click(form->SaveButton);
    ASSERT_EQ(prompter.saveRequests.size(), 2U);
    EXPECT_EQ(prompter.saveRequests[1].fileName, QStringLiteral("spurfix.pdf"));
    EXPECT_EQ(prompter.saveRequests[1].defaultSuffix, QStringLiteral("pdf"));
    EXPECT_EQ(prompter.saveRequests[1].filter, QStringLiteral("PDF-Dokument (*.pdf)"));
    // rfind with position 0 returns 0 only when the file starts with "%PDF-".
    EXPECT_EQ(tree.read("einleger.pdf").rfind("%PDF-", 0), 0U);
    EXPECT_EQ(prompter.messages.back().kind, BoxKind::ExportDone);

    form->PageControl1->setCurrentWidget(form->Sheet_Output);
    Click(form->OutputAsText);
    Click(form->SaveButton);
    EXPECT_EQ(prompter.saveRequests.back().fileName, QStringLiteral("spurfix.txt"));
}

// "Weitere Ausgabe" stays on the output page with the same list: three outputs in a row,
// each of the list as it was read, although a song was added to the folder meanwhile.
TEST_F(OutputPageTest, ThreeOutputsInARowWithoutReadingAgain) {
    // The song gets content after the reading, so the copy has bytes to compare. Copying reads the
    // disk at copy time.
    tree.file("src/Pop/Live/03_Hit.mp3", "hit");
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    // Added after the list was built, and absent from all three outputs.
    tree.file("src/Rock/04 - Neu.mp3", "neu");
    prompter.answers = {Answer::Another, Answer::Another, Answer::Another};
    prompter.fileNames = {QString::fromStdString(tree.path("liste.txt")),
                          QString::fromStdString(tree.path("liste.m3u"))};
    prompter.folders = {QString::fromStdString(tree.path("kopie"))};

    Click(form->SaveButton);
    EXPECT_EQ(page(), form->Sheet_Output);
    EXPECT_TRUE(form->SaveButton->hasFocus()) << "Enter goes on with the next output";
    Click(form->OutputAsPlaylist);
    Click(form->SaveButton);
    EXPECT_EQ(page(), form->Sheet_Output);
    Click(form->OutputAsCopy);
    Click(form->SaveButton);
    EXPECT_EQ(page(), form->Sheet_Output);

    ASSERT_EQ(prompter.messages.size(), 3U);
    for (const FakePrompter::Message& message : prompter.messages) {
        EXPECT_EQ(message.kind, BoxKind::ExportDone);
        EXPECT_EQ(message.text, kConfirmation);
    }
    EXPECT_EQ(tree.read("liste.txt"),
              "[Live]\r\n001 - Hit\r\n[Rock]\r\n002 - Intro\r\n003 - Song\r\n");
    EXPECT_EQ(tree.read("liste.m3u").find("Neu"), std::string::npos);
    // Copy names take two-digit folder and three-digit song numbers, and the title's old track
    // prefix is dropped.
    EXPECT_EQ(tree.read("kopie/01 Live/001 Hit.mp3"), "hit");
    std::vector<std::string> copied = spurfix::test::KernelOrder(tree.path("kopie/02 Rock"));
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"002 Intro.mp3", "003 Song.mp3"}));
    EXPECT_EQ(linesWithKinds(), example);
}

// The layouts say what they do with more than 255 songs of a folder, in full, below both
// choices and in line with them, and only where a layout applies.
TEST_F(OutputPageTest, TheLayoutsSayHowTheySplitFullFolders) {
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    const QLabel* note = form->LayoutNote;
    EXPECT_EQ(note->text(), QStringLiteral("mehr als 255 Lieder eines Verzeichnisses werden auf "
                                           "Verzeichnisse zu je 255 verteilt"));
    EXPECT_TRUE(note->isVisible());
    // heightForWidth not above the actual height means the wrapped text fits the label.
    EXPECT_LE(note->heightForWidth(note->width()), note->height()) << "every word is shown";
    // The 2-pixel inset on every side keeps the note off the group box's frame.
    EXPECT_TRUE(form->GroupBox1->rect().adjusted(2, 2, -2, -2).contains(note->geometry()))
        << "inside the box's frame";
    EXPECT_GE(note->y(), form->CopyInOneFolder->geometry().bottom());
    EXPECT_EQ(note->x(), form->CopyWithFolders->x()) << "in line with both layouts";
    EXPECT_EQ(note->x(), form->CopyInOneFolder->x()) << "in line with both layouts";
    for (const QRadioButton* choice :
         {form->OutputAsText, form->OutputAsPlaylist, form->OutputAsInsert, form->OutputAsCopy,
          form->OutputAsImage, form->CopyWithFolders, form->CopyInOneFolder}) {
        EXPECT_FALSE(choice->geometry().intersects(note->geometry()))
            << choice->objectName().toStdString();
    }
    // The note is enabled only while the copy or the image is chosen.
    EXPECT_FALSE(note->isEnabled());
    Click(form->OutputAsCopy);
    EXPECT_TRUE(note->isEnabled());
    Click(form->OutputAsImage);
    EXPECT_TRUE(note->isEnabled());
    Click(form->OutputAsPlaylist);
    EXPECT_FALSE(note->isEnabled());
}

// "Für ältere Spieler aufbereiten" goes with the copy and the image only; checked, the
// copy's songs get ID3v2.3 tags, and what is no MP3 stays off the medium and is named.
TEST_F(OutputPageTest, ACopyForOlderPlayers) {
    // Replaces the empty Hit with generated MP3 frames, so it alone qualifies as an MP3.
    tree.file("src/Pop/Live/03_Hit.mp3", spurfix::test::Mp3Audio(spurfix::test::ConstantRates(50),
                                                                 spurfix::test::VbrHeader::None));
    tree.folder("stick");
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    EXPECT_EQ(form->ForOldPlayers->text(), QStringLiteral("Für ältere Spieler aufbereiten"));
    EXPECT_LE(form->ForOldPlayers->sizeHint().width(), form->ForOldPlayers->width());
    EXPECT_TRUE(form->GroupBox1->rect().contains(form->ForOldPlayers->geometry()));
    EXPECT_FALSE(form->ForOldPlayers->isEnabled());
    Click(form->OutputAsImage);
    EXPECT_TRUE(form->ForOldPlayers->isEnabled());
    Click(form->OutputAsCopy);
    Click(form->ForOldPlayers);
    EXPECT_TRUE(form->ForOldPlayers->isChecked());
    prompter.answers = {Answer::Another};
    prompter.folders = {QString::fromStdString(tree.path("stick/alt"))};
    Click(form->SaveButton);
    // The first four bytes are "ID3" followed by version byte 3.
    EXPECT_EQ(tree.read("stick/alt/01 Live/001 Hit.mp3").substr(0, 4), std::string("ID3\x03"));
    // The two Rock songs are still the empty files written in SetUp, so they are counted as
    // non-MP3s and left out.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(tree.path("stick/alt/02 Rock"))))
        << "the empty files are no MP3s";
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_TRUE(prompter.messages.back().text.contains(
        QStringLiteral("2 Dateien sind keine MP3-Dateien und kamen nicht auf den Datenträger")))
        << prompter.messages.back().text.toStdString();
    Click(form->OutputAsText);
    EXPECT_FALSE(form->ForOldPlayers->isEnabled());
}

// The copy's folder dialog, shown for real: it starts where the last copy went, and a new
// folder's name typed into it is taken, and the copy made there.
TEST_F(OutputPageTest, ACopyIntoANewFolderTypedInTheDialog) {
    tree.file("src/Pop/Live/03_Hit.mp3", "hit");
    tree.folder("stick");
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    Click(form->OutputAsCopy);
    prompter.answers = {Answer::Another, Answer::Another};
    prompter.folders = {QString::fromStdString(tree.path("stick/erste"))};
    Click(form->SaveButton);
    ASSERT_EQ(tree.read("stick/erste/01 Live/001 Hit.mp3"), "hit");

    // The prompter now opens Qt's folder dialog instead of returning a queued folder.
    prompter.realFolderDialog = true;
    QString startedIn;
    QString title;
    bool refused = false;
    // singleShot(0) runs once the event loop turns inside the modal dialog that the Click below
    // opens. It then waits for the dialog, types "neu" and presses Enter.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            return dialog != nullptr && dialog->isVisible();
        }));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        startedIn = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        for (const char character : std::string("neu")) {
            QTest::keyClick(QGuiApplication::focusWindow(), character);
        }
        UserKey(Qt::Key_Return);
        // Qt's own dialog would answer with a box that the folder was not found.
        (void)QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
        // A modal message box means the name was refused. Closing it and rejecting the dialog lets
        // the Click return.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refused = true;
            box->close();
            dialog->reject();
        }
    });
    Click(form->SaveButton);
    EXPECT_FALSE(refused) << "the new name was refused";
    EXPECT_EQ(title, QStringLiteral("Leeres oder neues Verzeichnis für die Kopie wählen"));
    // The previous copy went to stick/erste, so the dialog opens in its parent, stick.
    EXPECT_EQ(startedIn, QString::fromStdString(tree.path("stick")));
    EXPECT_EQ(tree.read("stick/neu/01 Live/001 Hit.mp3"), "hit");
    EXPECT_EQ(prompter.messages.back().kind, BoxKind::ExportDone);
}

TEST_F(OutputPageTest, CancelledSaveDoesNothing) {
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    // No file name is queued, so the save dialog returns nothing, as a cancel would.
    Click(form->SaveButton);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(page(), form->Sheet_Output);
    // Only src is left in the root: no list file was created.
    EXPECT_EQ(spurfix::test::KernelOrder(tree.root()), std::vector<std::string>{"src"});
}

TEST_F(OutputPageTest, AbbrechenEndsTheProgram) {
    QSignalSpy termination(form.get(), &TForm1::terminationRequested);
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    prompter.fileNames = {QString::fromStdString(tree.path("liste.txt"))};
    prompter.answers = {Answer::Cancel};
    Click(form->SaveButton);
    EXPECT_EQ(termination.count(), 1);
    // Cancel only emits terminationRequested, so the reading is still held.
    EXPECT_FALSE(form->job().scanList().empty()) << "the close handlers do not run";
    EXPECT_EQ(tree.read("liste.txt").size(), 52U);
}

TEST_F(OutputPageTest, FailedExportShowsTheErrorAndKeepsEverything) {
    tree.file("belegt.txt", "frueher");
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    // The first name is a folder, the second lies in a folder that does not exist, and the third
    // is an existing file. Each click takes the next name.
    prompter.fileNames = {QString::fromStdString(tree.path("src")),
                          QString::fromStdString(tree.path("fehlt/liste.txt")),
                          QString::fromStdString(tree.path("belegt.txt"))};
    Click(form->SaveButton);
    Click(form->SaveButton);
    ASSERT_EQ(prompter.messages.size(), 2U);
    // Both failed saves give a DefaultError box and stay on the output page with the preview
    // unchanged.
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::DefaultError);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("„%1“ kann nicht geschrieben werden: Dort liegt ein Ordner.")
                  .arg(QString::fromStdString(tree.path("src"))));
    EXPECT_EQ(prompter.messages[1].text,
              QStringLiteral("„%1“ kann nicht geschrieben werden: Den Ordner „%2“ gibt es nicht.")
                  .arg(QString::fromStdString(tree.path("fehlt/liste.txt")),
                       QString::fromStdString(tree.path("fehlt"))));
    EXPECT_EQ(page(), form->Sheet_Output);
    EXPECT_EQ(linesWithKinds(), example);
    Click(form->SaveButton);
    EXPECT_EQ(prompter.messages.back().kind, BoxKind::ExportDone);
    // The 7-byte "frueher" is replaced by the 52-byte list.
    EXPECT_EQ(tree.read("belegt.txt").size(), 52U);
}

TEST_F(OutputPageTest, EmptyPreviewGivesAnEmptyFile) {
    // Going back to the drive page from the input page leaves the preview built next with no
    // lines.
    form->PageControl1->setCurrentWidget(form->Sheet_Input);
    Click(form->BackToChooseDir);
    form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
    Click(form->ForwardToPreview);
    EXPECT_TRUE(linesWithKinds().isEmpty());
    Click(form->ForwardToOutput);
    prompter.fileNames = {QString::fromStdString(tree.path("leer.txt"))};
    Click(form->SaveButton);
    // An empty preview still writes a file, with zero bytes and no line break.
    EXPECT_EQ(tree.read("leer.txt"), "");
    EXPECT_EQ(prompter.messages.back().kind, BoxKind::ExportDone);
}

TEST_F(OutputPageTest, NamesThatAreNotUtf8AreShownReplacedAndWrittenAsBytes) {
    tree.folder("bytes");
    tree.file("bytes/01 Gr\xFC\xDF.mp3");
    ReadFolder(tree.path("bytes/"));
    form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
    Click(form->ForwardToPreview);
    // Each byte that is not valid UTF-8 is shown as U+FFFD, while the file below gets the original
    // bytes.
    EXPECT_EQ(linesWithKinds(), (QStringList{QStringLiteral("001 - Gr\uFFFD\uFFFD|2")}));
    Click(form->ForwardToOutput);
    prompter.fileNames = {QString::fromStdString(tree.path("bytes.txt"))};
    Click(form->SaveButton);
    EXPECT_EQ(tree.read("bytes.txt"), "001 - Gr\xFC\xDF\r\n");
}

// A template longer than the line store's smallest block, pasted into the field as a
// person would, labels every folder in the preview and in the file.
TEST_F(OutputPageTest, LongLabelTemplateReachesPreviewAndFile) {
    // Appends the last digit of the current length each time. "[%NAME%] " is 9 characters, so '9',
    // '0', '1' and so on follow until the length reaches 20,000.
    QString longTemplate = QStringLiteral("[%NAME%] ");
    while (longTemplate.size() < 20000) {
        longTemplate += QString::number(longTemplate.size() % 10);
    }
    UserClick(form->DirLabelTemplate);
    UserPaste(longTemplate);
    ASSERT_EQ(form->DirLabelTemplate->text(), longTemplate);
    // A heading is cut at 4,096 bytes, with "…" as its last character.
    const QString tail = longTemplate.mid(8, 4093 - 6) + QStringLiteral("…");
    UserClick(form->ForwardToPreview);
    EXPECT_EQ(linesWithKinds(),
              (QStringList{"[Live]" + tail + "|1", "001 - Hit|2", "[Rock]" + tail + "|1",
                           "002 - Intro|2", "003 - Song|2"}));
    UserClick(form->ForwardToOutput);
    prompter.fileNames = {QString::fromStdString(tree.path("lang.txt"))};
    UserClick(form->SaveButton);
    const std::string label = tail.toStdString();
    EXPECT_EQ(tree.read("lang.txt"), "[Live]" + label + "\r\n001 - Hit\r\n[Rock]" + label +
                                         "\r\n002 - Intro\r\n003 - Song\r\n");
}

// The numbered copy, chosen with the mouse: the folder dialog, its layout beneath it, the
// songs copied in the list's order and the same question at the end; a folder with content
// is refused and keeps it.
TEST_F(OutputPageTest, NumberedCopyIntoAFolder) {
    tree.file("src/Pop/Live/03_Hit.mp3", "hit");
    tree.file("src/Rock/01 - Intro.mp3", "intro");
    tree.file("src/Rock/02 - Song.MP3", "song");
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    EXPECT_FALSE(form->CopyWithFolders->isEnabled()) << "the layout belongs to the copy";
    Click(form->OutputAsCopy);
    EXPECT_TRUE(form->CopyWithFolders->isChecked()) << "folders are the default layout";

    tree.folder("voll");
    tree.file("voll/alt.mp3", "alt");
    // voll already holds a file and is refused first. stick does not exist yet and is created by
    // the copy.
    prompter.folders = {QString::fromStdString(tree.path("voll")),
                        QString::fromStdString(tree.path("stick"))};
    Click(form->SaveButton);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_TRUE(prompter.messages[0].text.contains(QStringLiteral("ist nicht leer")))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(page(), form->Sheet_Output);
    EXPECT_EQ(tree.read("voll/alt.mp3"), "alt");
    // The refusal comes after the folder is chosen, and no save dialog was opened for a file.
    EXPECT_TRUE(prompter.saveRequests.empty()) << "a folder, not a file, is asked for";

    Click(form->SaveButton);
    ASSERT_EQ(prompter.folderCaptions.size(), 2U);
    EXPECT_EQ(prompter.folderCaptions[1],
              QStringLiteral("Leeres oder neues Verzeichnis für die Kopie wählen"));
    // The extension is lower-cased ("Song.MP3" becomes "003 Song.mp3"), and folders get a
    // two-digit number in the list's order.
    EXPECT_EQ(tree.read("stick/01 Live/001 Hit.mp3"), "hit");
    EXPECT_EQ(tree.read("stick/02 Rock/002 Intro.mp3"), "intro");
    EXPECT_EQ(tree.read("stick/02 Rock/003 Song.mp3"), "song");
    ASSERT_EQ(prompter.messages.size(), 2U);
    EXPECT_EQ(prompter.messages[1].text, kConfirmation);

    form->PageControl1->setCurrentWidget(form->Sheet_Output);
    // In the flat layout the songs go straight into the target, keeping their running numbers.
    Click(form->CopyInOneFolder);
    prompter.folders = {QString::fromStdString(tree.path("flach"))};
    Click(form->SaveButton);
    EXPECT_EQ(tree.read("flach/001 Hit.mp3"), "hit");
    EXPECT_EQ(tree.read("flach/003 Song.mp3"), "song");
}

}  // namespace
}  // namespace spurfix::ui::test
