// The window and the command line are two front ends of one job: for a table of option
// settings and every output, what the command line writes equals what the window exports
// from the same folder, byte for byte (a copy: the same files with the same bytes; an
// image: the same names and bytes, as xorriso unpacks it). The window is driven with
// clicks and keys, the command line is the real program.
#include <fileref.h>
#include <tag.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <fstream>
#include <functional>
#include <map>

#include "export/output_table.h"
#include "support/mp3_frames.h"
#include "support/temp_tree.h"
#include "ui/tag_options_dialog.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

const QPoint kOnTheBox(8, 9);

struct Setting {
    const char* what;
    QStringList commandLine;  // the list's options, as a script passes them
    bool flat = false;        // "alle Lieder in einem Verzeichnis" for the copy and image
    int order = 0;            // the preview's order, chosen there
};

const Setting kSettings[] = {
    {"Voreinstellungen", {}},
    {"pro Verzeichnis, ohne Überschriften, alle Dateien, flach",
     {"--zaehlung", "verzeichnis", "--ueberschriften", "aus", "--dateien", "alle"},
     true},
    {"eigene Vorlage, unsortiert, Ordner für Ordner",
     {"--vorlage", "<%NR%> %NAME% (%PFAD%)", "--sortieren", "aus", "--reihenfolge", "ordner"},
     false,
     1},
    {"gewählte Endungen, nur Titel, ohne Nummern, ohne Tracknummern-Entfernen",
     {"--endungen", "mp3,wav", "--nur-titel", "ein", "--nummerieren", "aus",
      "--tracknummern-entfernen", "aus"}},
    {"Titel aus den Tags, Spieldauer, Ebene für Ebene",
     {"--titel-aus-tags", "ein", "--tag-vorlage", "%TITEL% [%ALBUM%]", "--spieldauer", "ein",
      "--reihenfolge", "ebene"},
     false,
     2},
};

void PrintTo(const Setting& setting, std::ostream* out) {
    *out << setting.what;
}

void WriteSong(const std::string& path, size_t frames, const char* title, const char* album) {
    std::ofstream(path, std::ios::binary) << spurfix::test::Mp3Audio(
        spurfix::test::ConstantRates(frames), spurfix::test::VbrHeader::None);
    if (title != nullptr) {
        TagLib::FileRef file(path.c_str());
        file.tag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
        file.tag()->setAlbum(TagLib::String(album, TagLib::String::UTF8));
        file.save();
    }
}

// Every file below `folder` with its bytes, by its path below it.
std::map<QString, QByteArray> FilesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[path.mid(folder.size())] = file.readAll();
    }
    return files;
}

// A PDF's bytes but its date of making, which two writings cannot share.
QByteArray WithoutDates(QByteArray pdf) {
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:[^)]*\\)"));
    return QString::fromLatin1(pdf).replace(date, QString()).toLatin1();
}

// What a PDF prints: every word with its box, as pdftotext finds them, and its fonts.
QByteArray PrintedWords(const QString& pdf) {
    QProcess words;
    words.start(QStringLiteral("pdftotext"), {"-bbox", pdf, "-"});
    words.waitForFinished(60000);
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    fonts.waitForFinished(60000);
    QStringList fontLines = QString::fromUtf8(fonts.readAllStandardOutput()).split('\n');
    // The listing's object numbers follow Qt's order of embedding.
    for (QString& line : fontLines) {
        line.remove(QRegularExpression(QStringLiteral("\\s+\\d+\\s+\\d+\\s*$")));
    }
    fontLines.sort();
    // The header names the second the file was made, which two exports need not share.
    const QString printed = QString::fromUtf8(words.readAllStandardOutput())
                                .remove(QRegularExpression(
                                    QStringLiteral("<meta name=\"(CreationDate|ModDate)\"[^>]*>")));
    return printed.toUtf8() + fontLines.join('\n').toUtf8();
}

class FrontEndsTest : public WizardTest, public ::testing::WithParamInterface<Setting> {
  protected:
    void SetUp() override {
        tree.folder("Musik/Album/CD 1");
        tree.folder("Musik/Leer");
        tree.folder("Musik/Zugabe");
        WriteSong(tree.path("Musik/Album/01 Intro.mp3"), 40, "Intro", "Gold");
        WriteSong(tree.path("Musik/Album/02 - Lied.mp3"), 80, "Das Lied", "Gold");
        WriteSong(tree.path("Musik/Album/CD 1/01 Eins.mp3"), 20, "Eins", "Silber");
        WriteSong(tree.path("Musik/Zugabe/Künstler - Titel.MP3"), 30, nullptr, nullptr);
        WriteSong(tree.path("Musik/Zugabe/b.wav"), 10, nullptr, nullptr);
        tree.file("Musik/Album/cover.jpg", "JPEG");
        tree.folder("aus");
        drives.push_back({tree.path("Musik"), platform::DriveType::Removable});
        WizardTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ReadFolder(tree.path("Musik")));
        ASSERT_NO_FATAL_FAILURE(SetOptions());
    }

    // The setting's options with the mouse and keyboard on the files and folders pages.
    void SetOptions() {
        const QStringList& options = GetParam().commandLine;
        const auto given = [&](const char* option) { return options.indexOf(option) >= 0; };
        const auto value = [&](const char* option) { return options[options.indexOf(option) + 1]; };
        UserClick(form->ForwardToFiles);
        if (given("--dateien") && value("--dateien") == "alle") {
            Click(form->UseAllFiles);
        }
        if (given("--endungen")) {
            Click(form->UseSpecificFiles);
            const QStringList kept = value("--endungen").split(',');
            for (int row = 0; row < form->AllowFiles->count(); ++row) {
                QListWidgetItem* item = form->AllowFiles->item(row);
                if (!kept.contains(item->text())) {
                    form->AllowFiles->scrollToItem(item);
                    UserClick(form->AllowFiles->viewport(),
                              form->AllowFiles->visualItemRect(item).topLeft() + QPoint(8, 8));
                    ASSERT_EQ(item->checkState(), Qt::Unchecked) << item->text().toStdString();
                }
            }
        }
        if (given("--nur-titel")) {
            Click(form->FilesWithJustTitle);
        }
        if (given("--tracknummern-entfernen")) {
            Click(form->FilesWithoutTrackNr);
        }
        if (given("--titel-aus-tags")) {
            prompter.onDialog = [&](QDialog& dialog) {
                dialog.show();
                dialog.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
                TagOptionsDialog& tags = *form->tagOptionsDialog;
                UserClick(tags.TitlesFromTags, kOnTheBox);
                UserClick(tags.TagTitleTemplate);
                UserPaste(value("--tag-vorlage"));
                UserClick(tags.ShowPlayingTimes, kOnTheBox);
                UserClick(tags.ButtonOk);
                const int result = dialog.result();
                dialog.hide();
                return result;
            };
            UserClick(form->ButtonTags);
            prompter.onDialog = nullptr;
        }
        UserClick(form->ForwardToDirs);
        if (given("--ueberschriften")) {
            Click(form->UseDirLabels);
        }
        if (given("--vorlage")) {
            UserClick(form->DirLabelTemplate);
            UserPaste(value("--vorlage"));
        }
        if (given("--nummerieren")) {
            Click(form->CountFiles);
        }
        if (given("--zaehlung")) {
            Click(form->CountPerDir);
        }
        if (given("--sortieren")) {
            Click(form->CheckSortData);
        }
        UserClick(form->ForwardToPreview);
        ASSERT_EQ(page(), form->Sheet_Preview);
        if (GetParam().order != 0) {
            UserClick(form->PlayOrder);
            for (int i = 0; i < GetParam().order; ++i) {
                UserKey(Qt::Key_Down);
            }
            UserKey(Qt::Key_Return);
            ASSERT_EQ(form->PlayOrder->currentIndex(), GetParam().order);
        }
        UserClick(form->ForwardToOutput);
        ASSERT_EQ(page(), form->Sheet_Output);
    }

    // The window's export with `output`: its choice, "Fertig!", the target in the
    // dialog, OK; then the way back to the output page, as a person goes it.
    void ExportThroughTheWindow(const exporting::OutputEntry& output, const QString& target) {
        auto* choice = form->findChild<QRadioButton*>(
            QString::fromUtf8(output.controlName.data(), output.controlName.size()));
        ASSERT_NE(choice, nullptr);
        Click(choice);
        if (output.laidOut) {
            Click(GetParam().flat ? form->CopyInOneFolder : form->CopyWithFolders);
        }
        prompter.messages.clear();
        (output.target == exporting::TargetKind::Folder ? prompter.folders
                                                        : prompter.fileNames) = {target};
        UserClick(form->SaveButton);
        ASSERT_EQ(prompter.messages.size(), 1U);
        ASSERT_EQ(prompter.messages[0].kind, BoxKind::ExportDone)
            << prompter.messages[0].text.toStdString();
        ASSERT_EQ(page(), form->Sheet_About);
        for (QPushButton* forward :
             {form->ForwardToChooseDir, form->ForwardToInput, form->ForwardToFiles,
              form->ForwardToDirs, form->ForwardToPreview, form->ForwardToOutput}) {
            UserClick(forward);
        }
        ASSERT_EQ(page(), form->Sheet_Output);
    }

    // The command line's export of the same folder with the same options.
    void ExportThroughTheCommandLine(const exporting::OutputEntry& output, const QString& target) {
        QStringList arguments = GetParam().commandLine;
        arguments << "--format" << QString::fromUtf8(output.key.data(), output.key.size());
        if (output.laidOut) {
            arguments << "--anordnung" << (GetParam().flat ? "flach" : "verzeichnisse");
        }
        arguments << "--ausgabe" << target << QString::fromStdString(tree.path("Musik"));
        QProcess program;
        program.start(QStringLiteral(SPURFIX_EXECUTABLE), arguments);
        ASSERT_TRUE(program.waitForFinished(120000));
        ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    TempTree tree;
};

TEST_P(FrontEndsTest, TheCommandLineWritesWhatTheWindowExports) {
    const QString out = QString::fromStdString(tree.path("aus/"));
    for (const exporting::OutputEntry& output : exporting::Outputs()) {
        SCOPED_TRACE(std::string(output.key));
        const QString suffix =
            output.suffix.empty()
                ? QString()
                : "." + QString::fromUtf8(output.suffix.data(), output.suffix.size());
        // Both in one folder: a playlist's paths are relative to its own.
        const QString byWindow = out + "fenster" + suffix;
        const QString byCommandLine = out + "zeile" + suffix;
        ASSERT_NO_FATAL_FAILURE(ExportThroughTheWindow(output, byWindow));
        ASSERT_NO_FATAL_FAILURE(ExportThroughTheCommandLine(output, byCommandLine));
        if (output.kind == exporting::OutputKind::NumberedCopy) {
            const auto copied = FilesBelow(byWindow);
            EXPECT_FALSE(copied.empty());
            EXPECT_EQ(FilesBelow(byCommandLine), copied);
            continue;
        }
        QFile window(byWindow);
        QFile commandLine(byCommandLine);
        ASSERT_TRUE(window.open(QIODevice::ReadOnly));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        const QByteArray windowBytes = window.readAll();
        const QByteArray commandLineBytes = commandLine.readAll();
        EXPECT_FALSE(windowBytes.isEmpty());
        if (output.kind == exporting::OutputKind::CdInsert) {
            // Qt embeds the fonts in an order of its own each time: what is printed is
            // compared, every word where it stands, and the fonts.
            EXPECT_EQ(PrintedWords(byCommandLine), PrintedWords(byWindow));
            EXPECT_EQ(WithoutDates(commandLineBytes).size(), WithoutDates(windowBytes).size());
        } else if (output.kind == exporting::OutputKind::CdImage) {
            // Unpacked by xorriso: the names of the Rock Ridge tree and every byte.
            for (const QString& image : {byWindow, byCommandLine}) {
                ASSERT_EQ(QProcess::execute(QStringLiteral("xorriso"),
                                            {"-abort_on", "FAILURE", "-osirrox", "on", "-indev",
                                             image, "-extract", "/", image + ".inhalt"}),
                          0);
            }
            const auto unpacked = FilesBelow(byWindow + ".inhalt");
            EXPECT_FALSE(unpacked.empty());
            EXPECT_EQ(FilesBelow(byCommandLine + ".inhalt"), unpacked);
        } else {
            EXPECT_EQ(commandLineBytes, windowBytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, FrontEndsTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                             return "Setting" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace spurfix::ui::test
