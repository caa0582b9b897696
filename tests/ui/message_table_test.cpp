// The same fault gives the same message in the window and on the command line: a table of
// faults of the targets, each met once through the window (clicks, the save or folder
// dialog answered) and once by the real program with --ausgabe. Each message names the
// file or folder and says why in German.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "export/output_table.h"
#include "support/file_rights.h"
#include "support/temp_tree.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// One case of the table. arrange builds the situation in the temporary tree and returns the target
// path. withoutRights runs the save with file rights dropped.
struct Row {
    const char* what;
    exporting::OutputKind kind;
    // Makes the fault and gives the target.
    std::function<std::string(TempTree&)> arrange;
    // The message: "%1" the target, "%2" the folder it lies in.
    QString message;
    bool withoutRights = false;  // the kernel checks modes as for any user, root's included
};

class MessageTableTest : public WizardTest {
  protected:
    // The source files are made before the fixture starts. After reading src, the test clicks
    // forward from the folder page through the preview, so every row starts on the output page.
    void SetUp() override {
        tree.folder("src/Rock");
        tree.file("src/Rock/01 - Intro.mp3", "intro");
        tree.file("src/Rock/02 - Song.mp3", "song");
        WizardTest::SetUp();
        ReadFolder(tree.path("src"));
        form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
        Click(form->ForwardToPreview);
        Click(form->ForwardToOutput);
    }

    // Picks the output's radio button by its control name from the output table. It queues the
    // target as the only answer of the folder or the file dialog, whichever that output uses, then
    // clicks Save. Exactly one DefaultError message is expected, and the page must not change.
    QString ThroughTheWindow(const Row& row, const std::string& target) {
        const exporting::OutputEntry& output = exporting::OutputOf(row.kind);
        auto* choice = form->findChild<QRadioButton*>(
            QString::fromUtf8(output.controlName.data(), output.controlName.size()));
        EXPECT_NE(choice, nullptr);
        Click(choice);
        prompter.messages.clear();
        std::deque<std::optional<QString>>& answers =
            output.target == exporting::TargetKind::Folder ? prompter.folders : prompter.fileNames;
        answers.clear();
        answers.emplace_back(QString::fromStdString(target));
        if (row.withoutRights) {
            // This object lives only for the Save click, so only that click runs without file
            // rights.
            const spurfix::test::FileRightsDropped withoutRights;
            Click(form->SaveButton);
        } else {
            Click(form->SaveButton);
        }
        EXPECT_EQ(page(), form->Sheet_Output);
        if (prompter.messages.size() != 1) {
            ADD_FAILURE() << prompter.messages.size() << " messages";
            // Returning an empty string also makes the comparison with the expected text fail, so
            // the row reports both problems.
            return {};
        }
        EXPECT_EQ(prompter.messages[0].kind, BoxKind::DefaultError);
        return prompter.messages[0].text;
    }

    // Runs the built executable on the same source with --format and --ausgabe. It must exit with
    // code 1, and its trimmed standard error must be the same message the window shows.
    QString ThroughTheCommandLine(const Row& row, const std::string& target) {
        const exporting::OutputEntry& output = exporting::OutputOf(row.kind);
        QStringList arguments = {
            "--format", QString::fromUtf8(output.key.data(), output.key.size()), "--ausgabe",
            QString::fromStdString(target), QString::fromStdString(tree.path("src"))};
        QString program = QStringLiteral(SPURFIX_EXECUTABLE);
        // setpriv removes these capabilities from the bounding and inheritable sets, so root's
        // writes go through the same mode checks as any user's.
        if (row.withoutRights && geteuid() == 0) {
            // Root's rights over files are taken from the program before it starts.
            const QString rights = QStringLiteral("-dac_override,-dac_read_search,-fowner");
            arguments =
                QStringList{"--bounding-set=" + rights, "--inh-caps=" + rights, "--", program} +
                arguments;
            program = QStringLiteral("setpriv");
        }
        QProcess run;
        run.start(program, arguments);
        // The wait is in milliseconds: two minutes.
        EXPECT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 1);
        return QString::fromUtf8(run.readAllStandardError()).trimmed();
    }

    TempTree tree;
};

TEST_F(MessageTableTest, TheWindowAndTheCommandLineSayTheSame) {
    // Each row meets the same tree twice, first through the window and then through the command
    // line. The reads at the end check that alt.txt and voll/alt.mp3 kept their contents after
    // both.
    const Row rows[] = {
        {"a folder that is not there", exporting::OutputKind::TextList,
         [](TempTree& t) { return t.path("fehlt/liste.txt"); },
         "„%1“ kann nicht geschrieben werden: Den Ordner „%2“ gibt es nicht."},
        {"a copy below a folder that is not there", exporting::OutputKind::NumberedCopy,
         [](TempTree& t) { return t.path("fehlt/Kopie"); },
         "„%1“ kann nicht geschrieben werden: Den Ordner „%2“ gibt es nicht."},
        {"a file in the path", exporting::OutputKind::Playlist,
         [](TempTree& t) {
             t.file("datei", "frueher");
             return t.path("datei/liste.m3u");
         },
         "„%1“ kann nicht geschrieben werden: „%2“ ist kein Ordner."},
        {"a folder as the target", exporting::OutputKind::CdInsert,
         [](TempTree& t) {
             t.folder("ordner.pdf");
             return t.path("ordner.pdf");
         },
         "„%1“ kann nicht geschrieben werden: Dort liegt ein Ordner."},
        {"a name too long", exporting::OutputKind::CdImage,
         [](TempTree& t) { return t.path(std::string(300, 'n') + ".iso"); },
         "„%1“ kann nicht geschrieben werden: Der Name ist zu lang."},
        {"a file as the copy's folder", exporting::OutputKind::NumberedCopy,
         [](TempTree& t) {
             t.file("stick", "eine Datei");
             return t.path("stick");
         },
         "„%1“ kann nicht geschrieben werden: Dort liegt eine Datei, kein Ordner."},
        {"a copy into a full folder", exporting::OutputKind::NumberedCopy,
         [](TempTree& t) {
             t.folder("voll");
             t.file("voll/alt.mp3", "alt");
             return t.path("voll");
         },
         "Das Verzeichnis „%1“ ist nicht leer. Bitte wählen Sie ein leeres oder ein neues "
         "Verzeichnis für die Kopie."},
        {"a write-protected file", exporting::OutputKind::TextList,
         [](TempTree& t) {
             t.file("alt.txt", "frueher");
             // 0444 makes the file read-only for everyone. The row sets withoutRights, so this
             // also holds when running as root.
             chmod(t.path("alt.txt").c_str(), 0444);
             return t.path("alt.txt");
         },
         "„%1“ kann nicht geschrieben werden: Die Datei ist schreibgeschützt.", true},
        {"a folder the user may not write", exporting::OutputKind::Playlist,
         [](TempTree& t) {
             t.folder("nurlesen");
             // 0555 lets the folder be listed and entered but not written.
             chmod(t.path("nurlesen").c_str(), 0555);
             return t.path("nurlesen/liste.m3u");
         },
         "In den Ordner „%2“ kann nicht geschrieben werden: Dateizugriff verweigert.", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string target = row.arrange(tree);
        // "%2" is the target up to its last '/', so ".../fehlt/liste.txt" gives ".../fehlt".
        // Messages that name only the target use "%1" alone.
        const QString expected =
            QString(row.message)
                .replace(QStringLiteral("%1"), QString::fromStdString(target))
                .replace(QStringLiteral("%2"),
                         QString::fromStdString(target.substr(0, target.rfind('/'))));
        EXPECT_EQ(ThroughTheWindow(row, target), expected);
        EXPECT_EQ(ThroughTheCommandLine(row, target), expected);
    }
    EXPECT_EQ(tree.read("alt.txt"), "frueher");
    EXPECT_EQ(tree.read("voll/alt.mp3"), "alt");
}

}  // namespace
}  // namespace spurfix::ui::test
