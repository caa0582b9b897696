// A seeded random sequence of user actions over every page, with readings of real
// folders running, checking after every action what must always hold. Every action
// goes through the window system as a click, a key or a paste. The seeds are fixed, so
// that a failure can be replayed: SPURFIX_MONKEY_SEED=<seed> runs that seed alone,
// SPURFIX_MONKEY_SEED=random a new one, which it prints.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <chrono>
#include <iostream>
#include <map>
#include <random>

#include "engine/directory_walk.h"
#include "support/temp_tree.h"
#include "support/walk_listener.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// Ignores all progress and never asks to stop, so the reference reading always runs to its end.
class SilentObserver : public spurfix::test::WalkListener {
    void folderEntered(std::string_view) override {}
    void showCounts(int32_t, int32_t) override {}
    bool shouldStop() override { return false; }
};

// The complete scan list of a source. A reading in the window must always be a prefix of it.
std::vector<std::string> FullReading(const std::string& source) {
    ScanList list;
    SilentObserver observer;
    ReadSource(source, list, observer, &observer);
    std::vector<std::string> lines;
    for (size_t i = 0; i < list.size(); ++i) {
        lines.emplace_back(list[i]);
    }
    return lines;
}

class MonkeyTest : public WizardTest,
                   public QObject,
                   public ::testing::WithParamInterface<uint32_t> {
  protected:
    void SetUp() override {
        // The two music folders are drives of their own; "/media/cd" holds no medium.
        drives = {{"/media/cd", platform::DriveType::CdRom},
                  {tree.path("a"), platform::DriveType::Removable},
                  {tree.path("b"), platform::DriveType::Removable}};
        WizardTest::SetUp();
        // 150 files in each of Pop and Rock make readings long enough for actions during them. b
        // has a link back to its parent and file names with unusual characters.
        tree.folder("a/Pop/Live");
        tree.folder("a/Rock");
        tree.folder("a/Leer");
        for (int i = 0; i < 150; ++i) {
            tree.file("a/Pop/" + std::to_string(i) + " - Lied.mp3");
            tree.file("a/Rock/" + std::to_string(i) + " cover.jpg");
        }
        tree.folder("b/x");
        tree.link("..", "b/x/zurück");
        tree.file("b/x/Zeile\nneu.mp3");
        tree.file("b/\xFC\xFF.MP3");
        for (const char* source : {"a", "b", "a/Pop", "b/x"}) {
            sources.push_back(tree.path(source));
        }
        watchTermination();
        // Only the folder chooser is driven; any other dialog returns 1 at once. The chooser is
        // shown, a random source is opened in its list, and Button2 is clicked one time in three,
        // Button1 otherwise.
        prompter.onDialog = [this](QDialog& dialog) {
            if (&dialog != chooser.get()) {
                return 1;
            }
            dialog.show();
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            GoDownTo(chooser->DirectoryListBox1, sources[pick(sources.size())]);
            UserClick(pick(3) == 0 ? chooser->Button2 : chooser->Button1);
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
        // The parameter gives the seed unless the environment variable overrides it. "random"
        // takes the steady clock count cut to 32 bits. The seed is printed so the run can be
        // replayed.
        seed = GetParam();
        if (const char* given = std::getenv("SPURFIX_MONKEY_SEED")) {
            seed = std::string(given) == "random"
                       ? static_cast<uint32_t>(
                             std::chrono::steady_clock::now().time_since_epoch().count())
                       : static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
        }
        random.seed(seed);
        std::cout << "monkey seed " << seed << std::endl;
    }

    // Each source is fully read once, on first use, and kept in expected.
    const std::vector<std::string>& expectedReading(const std::string& source) {
        auto found = expected.find(source);
        if (found == expected.end()) {
            found = expected.emplace(source, FullReading(source)).first;
        }
        return found->second;
    }

    void watchTermination() {
        QObject::connect(form.get(), &TForm1::terminationRequested, [this] { ended = true; });
    }

    // The user ended the program: the next actions go to a new start of it.
    void restart() {
        ++programRuns;
        // TearDown followed by SetUp gives a new form. The termination signal has to be connected
        // again to that form, and the run state is reset.
        TearDown();
        WizardTest::SetUp();
        watchTermination();
        ended = false;
        completedSinceReset = false;
        runSource.clear();
    }

    // Uniform over 0 to n-1, so pick(3) == 0 has a chance of one in three. n must not be zero.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    // One action as a person might do it on the page that is shown.
    void act() {
        ++actions;
        // Every action queues new answers: one in 60 cancels a question, and one in four dismisses
        // the text or file dialog. Two of the targets are a folder and a missing folder, so error
        // boxes come up.
        prompter.answers = {pick(60) == 0 ? Answer::Cancel : Answer::Ok};
        const QString extensions[] = {"mp3", "MP3", "ogg", "", " flac"};
        prompter.texts = {pick(4) == 0 ? std::nullopt
                                       : std::optional<QString>(extensions[pick(5)])};
        const QString targets[] = {QString::fromStdString(tree.path("out.txt")),
                                   QString::fromStdString(tree.path("a")),
                                   QString::fromStdString(tree.path("fehlt/out.txt"))};
        prompter.fileNames = {pick(4) == 0 ? std::nullopt
                                           : std::optional<QString>(targets[pick(3)])};

        // One action in 3000 closes the window. The loop then starts the program again before the
        // next action.
        if (pick(3000) == 0) {
            form->close();
            ended = true;
            return;
        }
        QWidget* page = form->PageControl1->currentWidget();
        if (page == form->Sheet_Files && form->AllowFiles->isEnabled() && pick(5) == 0) {
            const int rows = form->AllowFiles->count();
            if (rows > 0) {
                QListWidgetItem* item =
                    form->AllowFiles->item(static_cast<int>(pick(static_cast<size_t>(rows))));
                // The row is scrolled into view first, so the click at its centre lands on a
                // visible row.
                form->AllowFiles->scrollToItem(item);
                UserClick(form->AllowFiles->viewport(),
                          form->AllowFiles->visualItemRect(item).center());
            }
            return;
        }
        if (page == form->Sheet_Dirs && form->DirLabelTemplate->isEnabled() && pick(6) == 0) {
            const QString templates[] = {"[%NAME%]", "%PFAD%", "", "<%NAME%|%PFAD%>"};
            UserClick(form->DirLabelTemplate);
            UserPaste(templates[pick(4)]);
            return;
        }
        // The drive is not changed while a reading is running.
        if (page == form->Sheet_Drive && !inRun && pick(4) == 0) {
            ChooseDrive(drives[pick(drives.size())].mountPoint);
            return;
        }
        std::vector<QAbstractButton*> buttons;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled()) {
                buttons.push_back(button);
            }
        }
        if (buttons.empty()) {
            return;
        }
        QAbstractButton* button = buttons[pick(buttons.size())];
        const bool startsRun = button == form->StartInput || button == form->ReInput;
        // A source that cannot be opened gives an error box and no reading: the last
        // reading's list stays.
        const int sourceFd = open(form->sourcePath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool readable = sourceFd >= 0;
        if (readable) {
            close(sourceFd);
        }
        // Only a reading that really starts records its source, with a trailing '/' added to match
        // the key used for expected readings. The driver is armed before the click, so its posted
        // event is already waiting when the reading begins.
        if (startsRun && !inRun && readable) {
            runSource = form->sourcePath();
            if (runSource.empty() || runSource.back() != '/') {
                runSource += '/';
            }
            armDriver();
        }
        if (button == form->BackToChooseDir) {
            // Going back to the folder choice means the next page must stay disabled until a new
            // reading succeeds.
            completedSinceReset = false;
        }
        UserClick(button);
        // Success is counted only when this click started the reading and the success text is
        // shown afterwards.
        if (startsRun && !inRun && readable &&
            form->InputText->text() == QStringLiteral("Einlesen erfolgreich beendet!")) {
            completedSinceReset = true;
        }
    }

    void check() {
        // ReadingState must stay within 0 to 3. A running reading may be in 1, 2 or 3. Outside a
        // reading only 0 or 1 are allowed.
        const int state = static_cast<int>(form->job().readingState());
        ASSERT_TRUE(state >= 0 && state <= 3) << state;
        if (inRun) {
            // The walk runs beside the window: it may have ended a moment before the page
            // shows it.
            ASSERT_TRUE(form->isReading());
            ASSERT_TRUE(state == 1 || state == 2 || state == 3) << state;
            ASSERT_FALSE(form->BackToChooseDir->isEnabled());
            ASSERT_FALSE(form->ForwardToFiles->isEnabled());
            return;
        }
        ASSERT_FALSE(form->isReading());
        ASSERT_TRUE(state == 0 || state == 1) << state;
        if (!form->job().scanList().empty()) {
            // The list is checked line by line against the full reading of the source that was
            // recorded when the run started.
            const std::vector<std::string>& full = expectedReading(runSource);
            ASSERT_LE(form->job().scanList().size(), full.size());
            for (size_t i = 0; i < form->job().scanList().size(); ++i) {
                ASSERT_EQ(form->job().scanList()[i], full[i]) << "line " << i;
            }
            if (form->InputText->text() == QStringLiteral("Einlesen erfolgreich beendet!")) {
                ASSERT_EQ(form->job().scanList().size(), full.size());
            }
        }
        ASSERT_EQ(form->ForwardToFiles->isEnabled(), completedSinceReset);
        ASSERT_EQ(form->AllowFiles->isEnabled(), form->UseSpecificFiles->isChecked());
        ASSERT_EQ(form->AllowFilesAdd->isEnabled(), form->UseSpecificFiles->isChecked());
        if (form->AllowFilesRemove->isEnabled()) {
            ASSERT_TRUE(form->AllowFiles->isEnabled() &&
                        !form->AllowFiles->selectedItems().isEmpty());
        }
        ASSERT_EQ(form->DirLabelTemplate->isEnabled(), form->UseDirLabels->isChecked());
        ASSERT_EQ(form->CountPerDir->isEnabled(), form->CountFiles->isChecked());
        ASSERT_EQ(form->CountPerVolume->isEnabled(), form->CountFiles->isChecked());
        ASSERT_EQ(form->ChooseDirEdit->isEnabled(), form->ChooseDir->isChecked());
        ASSERT_EQ(form->ChooseDirButton->isEnabled(), form->ChooseDir->isChecked());
    }

    // Actions during a reading come from inside its progress updates.
    void armDriver() {
        // The first action comes after 1 to 20 progress events, each later one after 1 to 30.
        countdown = static_cast<int>(pick(20)) + 1;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    // Each User event posts the next one while the reading lasts. The chain stops once the reading
    // or the program has ended.
    void customEvent(QEvent*) override {
        if (!form->isReading() || ended) {
            return;
        }
        if (--countdown <= 0) {
            ++actionsDuringRuns;
            // inRun keeps act from changing the drive and makes check expect a running reading.
            inRun = true;
            act();
            check();
            inRun = false;
            countdown = static_cast<int>(pick(30)) + 1;
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    TempTree tree;
    std::vector<std::string> sources;
    std::map<std::string, std::vector<std::string>> expected;
    std::mt19937 random;
    uint32_t seed = 0;
    int actions = 0;
    int actionsDuringRuns = 0;
    int programRuns = 1;
    int countdown = 0;
    bool inRun = false;
    bool ended = false;
    bool completedSinceReset = false;
    std::string runSource;
};

TEST_P(MonkeyTest, ThousandsOfActionsKeepEveryRule) {
    constexpr int kActions = 4000;
    while (actions < kActions) {
        if (ended) {
            restart();
        }
        act();
        SCOPED_TRACE("monkey seed " + std::to_string(seed) + ", action " + std::to_string(actions));
        check();
        if (HasFatalFailure()) {
            return;
        }
    }
    // Drops any User event still queued, so none reaches the driver after the test.
    QCoreApplication::removePostedEvents(this);
    std::cout << "monkey: " << actions << " actions, " << actionsDuringRuns
              << " of them during a reading, " << programRuns << " program starts" << std::endl;
    // Over 4000 actions, at least one must have come during a reading.
    EXPECT_GT(actionsDuringRuns, 0);
}

// Four fixed seeds. Each is a separate test and can be replayed through the environment variable.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, MonkeyTest, ::testing::Values(1U, 2U, 3U, 4U));

}  // namespace
}  // namespace spurfix::ui::test
