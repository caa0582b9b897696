// The settings kept between starts: every option of the pages, the last source and the
// last target folders come back after a restart; "Zurücksetzen" in the about box forgets
// them. The settings live in a folder of the test run (XDG_CONFIG_HOME), not the user's.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <utility>
#include <vector>

#include "support/temp_tree.h"
#include "ui/tag_options_dialog.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// What the window shows of each setting, by a name for the failure message.
using Shown = std::vector<std::pair<const char*, std::function<QVariant(const TForm1&)>>>;

// The table pairs a name for failure messages with a reader of one shown value. It is built once
// and kept in a fixed order, because ShownBy and the test loops match entries by index.
const Shown& EverySetting() {
    static const Shown settings = {
        {"Erweiterung entfernen",
         [](const TForm1& f) { return QVariant(f.FilesWithoutExtension->isChecked()); }},
        {"Tracknummern entfernen",
         [](const TForm1& f) { return QVariant(f.FilesWithoutTrackNr->isChecked()); }},
        {"nur Titel", [](const TForm1& f) { return QVariant(f.FilesWithJustTitle->isChecked()); }},
        {"Dateiauswahl",
         [](const TForm1& f) {
             // Three entries record which radio button is checked as one value; for example, all
             // files gives {"", "alle", ""}.
             return QVariant(QStringList{f.UseMP3sOnly->isChecked() ? "mp3" : "",
                                         f.UseAllFiles->isChecked() ? "alle" : "",
                                         f.UseSpecificFiles->isChecked() ? "gewählt" : ""});
         }},
        {"Endungen und ihre Haken",
         [](const TForm1& f) {
             // Each extension in list order, with "+" if checked and "-" if not, so a changed
             // check, an added entry or a new order all change the value.
             QStringList entries;
             for (int i = 0; i < f.AllowFiles->count(); ++i) {
                 entries << f.AllowFiles->item(i)->text() +
                                (f.AllowFiles->item(i)->checkState() == Qt::Checked ? "+" : "-");
             }
             return QVariant(entries);
         }},
        {"Endungsliste bedienbar",
         [](const TForm1& f) { return QVariant(f.AllowFiles->isEnabled()); }},
        {"Titel aus den Tags",
         [](const TForm1& f) { return QVariant(f.TitlesFromTags->isChecked()); }},
        {"Tag-Vorlage", [](const TForm1& f) { return QVariant(f.TagTitleTemplate->text()); }},
        {"Tag-Vorlage bedienbar",
         [](const TForm1& f) { return QVariant(f.TagTitleTemplate->isEnabled()); }},
        {"Spieldauer", [](const TForm1& f) { return QVariant(f.ShowPlayingTimes->isChecked()); }},
        {"Überschriften", [](const TForm1& f) { return QVariant(f.UseDirLabels->isChecked()); }},
        {"Überschrift-Vorlage",
         [](const TForm1& f) { return QVariant(f.DirLabelTemplate->text()); }},
        {"Überschrift-Vorlage bedienbar",
         [](const TForm1& f) { return QVariant(f.DirLabelTemplate->isEnabled()); }},
        {"Nummerieren", [](const TForm1& f) { return QVariant(f.CountFiles->isChecked()); }},
        {"Zählung pro Verzeichnis",
         [](const TForm1& f) { return QVariant(f.CountPerDir->isChecked()); }},
        {"Zählung bedienbar", [](const TForm1& f) { return QVariant(f.CountPerDir->isEnabled()); }},
        {"Sortieren", [](const TForm1& f) { return QVariant(f.CheckSortData->isChecked()); }},
        {"Sortieren bedienbar",
         [](const TForm1& f) { return QVariant(f.CheckSortData->isEnabled()); }},
        {"Reihenfolge", [](const TForm1& f) { return QVariant(f.PlayOrder->currentIndex()); }},
        {"Ausgabe", [](const TForm1& f) { return QVariant(f.OutputAsCopy->isChecked()); }},
        {"Anordnung", [](const TForm1& f) { return QVariant(f.CopyInOneFolder->isChecked()); }},
        {"Anordnung bedienbar",
         [](const TForm1& f) { return QVariant(f.CopyInOneFolder->isEnabled()); }},
        {"Liste des Auftrags: Vorlage",
         [](const TForm1& f) {
             // Read from the job's options and not from a widget, so the kept template must also
             // reach the job itself.
             return QVariant(QString::fromStdString(f.job().options().labelTemplate));
         }},
        {"Liste des Auftrags: Reihenfolge",
         [](const TForm1& f) { return QVariant(static_cast<int>(f.job().options().order)); }},
    };
    // The entries ending in "bedienbar" record whether a control is enabled, so a restart must
    // also restore which controls can be used.
    return settings;
}

// One value per table entry, in table order, so index i of any two results refers to the same
// setting.
std::vector<QVariant> ShownBy(const TForm1& form) {
    std::vector<QVariant> values;
    for (const auto& setting : EverySetting()) {
        values.push_back(setting.second(form));
    }
    return values;
}

// A fixture that changes settings with the widgets themselves, so every kept value is one a user
// could set.
class KeptSettingsTest : public WizardTest {
  protected:
    // Changes every setting of the pages as a person does, with the mouse and keyboard.
    void ChangeEverySetting() {
        // The pages are made current directly; clicks on their controls then act as a person's
        // would.
        form->PageControl1->setCurrentWidget(form->Sheet_Files);
        Click(form->FilesWithJustTitle);
        Click(form->FilesWithoutExtension);
        Click(form->FilesWithoutTrackNr);
        Click(form->UseSpecificFiles);
        // The click lands inside the first item's left edge, halfway down, and must toggle its
        // check, so that the extensions entry differs from its default.
        const QRect mp3 = form->AllowFiles->visualItemRect(form->AllowFiles->item(0));
        UserClick(form->AllowFiles->viewport(), QPoint(mp3.left() + 9, mp3.center().y()));
        // The text prompt opened by the add button answers "flac", which adds a new extension to
        // the list.
        prompter.texts = {QStringLiteral("flac")};
        Click(form->AllowFilesAdd);

        // The prompter calls this when the tag dialog is shown. It drives the dialog with real
        // input and returns its result. It is reset to nullptr right after, so that later dialogs
        // are not driven by this lambda and its captures.
        prompter.onDialog = [&](QDialog& dialog) {
            dialog.show();
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            TagOptionsDialog& tags = *form->tagOptionsDialog;
            UserClick(tags.TitlesFromTags, QPoint(8, tags.TitlesFromTags->height() / 2));
            UserClick(tags.TagTitleTemplate);
            UserPaste(QStringLiteral("%TITEL% (%JAHR%)"));
            UserClick(tags.ShowPlayingTimes, QPoint(8, tags.ShowPlayingTimes->height() / 2));
            UserClick(tags.ButtonOk);
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
        Click(form->ButtonTags);
        prompter.onDialog = nullptr;

        // Every entry of the table must end up different from its default (checked in the restart
        // test), so these clicks must leave each control, and each enabled state, in a non-default
        // state.
        form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
        UserClick(form->DirLabelTemplate);
        UserPaste(QStringLiteral("== %NR% %NAME% =="));
        Click(form->UseDirLabels);
        Click(form->CountPerDir);
        Click(form->CountFiles);
        Click(form->CheckSortData);

        Click(form->ForwardToPreview);
        // With focus on the closed combo box, a Down key press moves to the next order, index 1,
        // without opening the list.
        form->PlayOrder->setFocus();
        UserKey(Qt::Key_Down);
        ASSERT_EQ(form->PlayOrder->currentIndex(), 1);

        Click(form->ForwardToOutput);
        // Copy is chosen first, then one folder; the copy's layout is a separate entry from the
        // output choice.
        Click(form->OutputAsCopy);
        Click(form->CopyInOneFolder);
    }
};

// The table of every setting: each one changed, and each one back after a restart.
TEST_F(KeptSettingsTest, ARestartKeepsEverySetting) {
    // Captured before any change, to prove below that each setting was really changed.
    const std::vector<QVariant> defaults = ShownBy(*form);
    ASSERT_NO_FATAL_FAILURE(ChangeEverySetting());
    const std::vector<QVariant> changed = ShownBy(*form);
    Restart();
    const std::vector<QVariant> restarted = ShownBy(*form);
    for (size_t i = 0; i < EverySetting().size(); ++i) {
        const char* name = EverySetting()[i].first;
        // A setting left at its default would pass the restart check without being kept, so each
        // one must differ here.
        EXPECT_NE(changed[i], defaults[i]) << name << " was not changed by the test";
        EXPECT_EQ(restarted[i], changed[i]) << name;
    }
    EXPECT_EQ(page(), form->Sheet_About) << "the window starts at its beginning";

    // Kept where the desktop keeps a program's settings.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Spurfix/spurfix.conf");
    // The file must exist and lie under XDG_CONFIG_HOME, so the tests write only into the run's
    // own settings folder.
    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_TRUE(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")))
        << "the tests keep away from the user's settings";
}

// The folder read last is chosen again, with its drive, and the save dialog and the
// folder dialog start where their output went last.
TEST_F(KeptSettingsTest, TheLastSourceAndTargetFolders) {
    // The tree outlives both restarts, so the kept source and target folders still exist when they
    // are read back.
    TempTree tree;
    tree.folder("src/Rock");
    tree.file("src/Rock/01 - Intro.mp3", "intro");
    tree.folder("listen");
    tree.folder("stick");
    ReadFolder(tree.path("src"));
    form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    // A queued answer for a question box during the text export.
    prompter.answers = {Answer::Another};
    prompter.fileNames = {QString::fromStdString(tree.path("listen/liste.txt"))};
    Click(form->SaveButton);
    Click(form->OutputAsCopy);
    prompter.folders = {QString::fromStdString(tree.path("stick/kopie"))};
    Click(form->SaveButton);
    // Proves the copy was written, so its target folder is one the window may keep.
    ASSERT_EQ(tree.read("stick/kopie/01 Rock/001 Intro.mp3"), "intro");

    Restart();
    EXPECT_EQ(form->sourcePath(), tree.path("src"));
    EXPECT_TRUE(form->ChooseDir->isChecked());
    EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(tree.path("src")));
    EXPECT_EQ(form->ChooseDirComboBox->currentText(), QStringLiteral("/ (Festplatte)"));
    ReadFolder(tree.path("src"));
    form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
    Click(form->ForwardToPreview);
    Click(form->ForwardToOutput);
    EXPECT_TRUE(form->OutputAsCopy->isChecked());
    Click(form->SaveButton);
    // The prompter's records survive Restart. Entry 0 is the copy before the restart, with no
    // start; entry 1 starts in "stick", the parent of the chosen "stick/kopie".
    ASSERT_EQ(prompter.folderStarts.size(), 2U);
    EXPECT_EQ(prompter.folderStarts[0], QString()) << "the first copy starts as today";
    EXPECT_EQ(prompter.folderStarts[1], QString::fromStdString(tree.path("stick")));
    Click(form->OutputAsText);
    Click(form->SaveButton);
    ASSERT_EQ(prompter.saveRequests.size(), 2U);
    EXPECT_EQ(prompter.saveRequests[0].folder, QString()) << "the first file starts as today";
    // The save dialog starts in the folder of liste.txt, yet offers spurfix.txt and not the last
    // file name.
    EXPECT_EQ(prompter.saveRequests[1].folder, QString::fromStdString(tree.path("listen")));
    EXPECT_EQ(prompter.saveRequests[1].fileName, QStringLiteral("spurfix.txt"));
}

// A source that is gone by the next start leaves the source page as at a first start.
TEST_F(KeptSettingsTest, ASourceThatIsGoneIsNotChosen) {
    // The source page's drive text at a first start, for comparison after the restart.
    const QString firstStart = form->ChooseDirComboBox->currentText();
    {
        // The tree is destroyed at the end of this block, so "weg" is gone before the restart
        // reads the kept source.
        TempTree tree;
        tree.folder("weg");
        ChooseFolder(tree.path("weg"));
        Click(form->ForwardToInput);
    }
    Restart();
    EXPECT_TRUE(form->UseMainDir->isChecked());
    EXPECT_EQ(form->ChooseDirComboBox->currentText(), firstStart);
}

// "Zurücksetzen" in the about box, clicked: the pages show the defaults at once, and the
// next start is a first start again, with no source and no target folders.
TEST_F(KeptSettingsTest, ResetInTheAboutBox) {
    // The defaults are taken at the first start, before any change is made.
    const std::vector<QVariant> defaults = ShownBy(*form);
    const QString firstDrive = form->ChooseDirComboBox->currentText();
    TempTree tree;
    tree.folder("src");
    ASSERT_NO_FATAL_FAILURE(ChangeEverySetting());
    ChooseFolder(tree.path("src"));
    Click(form->ForwardToInput);
    Restart();
    // The changes must have survived a restart, or the reset below would prove nothing.
    ASSERT_NE(ShownBy(*form), defaults);

    // The box must be the about box. Its visibility is read before hide(), because the reset click
    // itself is expected to close it.
    prompter.onDialog = [&](QDialog& dialog) {
        EXPECT_EQ(&dialog, about.get());
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        UserClick(about->ResetButton);
        const bool closed = !dialog.isVisible();
        dialog.hide();
        EXPECT_TRUE(closed) << "the box closes";
        return dialog.result();
    };
    Click(form->AboutButton);
    prompter.onDialog = nullptr;
    // Without a restart, the pages already show every default.
    const std::vector<QVariant> reset = ShownBy(*form);
    for (size_t i = 0; i < EverySetting().size(); ++i) {
        EXPECT_EQ(reset[i], defaults[i]) << EverySetting()[i].first;
    }

    // A second restart shows that the reset also removed the kept values: defaults, no chosen
    // source, and the first-start drive.
    Restart();
    const std::vector<QVariant> restarted = ShownBy(*form);
    for (size_t i = 0; i < EverySetting().size(); ++i) {
        EXPECT_EQ(restarted[i], defaults[i]) << EverySetting()[i].first;
    }
    EXPECT_TRUE(form->UseMainDir->isChecked());
    EXPECT_EQ(form->ChooseDirComboBox->currentText(), firstDrive);
}

}  // namespace
}  // namespace spurfix::ui::test
