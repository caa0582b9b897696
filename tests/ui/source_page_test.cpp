/*
 * Tests the wizard's source page: how the drive list is labelled and which drive is preselected,
 * the folder chooser used by clicks, double-clicks and keys, hidden folders, where the chooser
 * starts, typed and pasted paths, a large system font, a folder from the command line, a drive
 * without a medium, and drives that are mounted and removed while the window runs. Each fixture
 * fills `drives` or builds its folders before WizardTest::SetUp, then clicks its way to the page.
 * The chooser runs through `prompter.onDialog`, so each chooser test acts inside the shown dialog
 * and reads its result after it closes.
 */
#include <sys/mount.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>

#include "engine/in_out_error.h"
#include "support/temp_tree.h"
#include "ui/fonts.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using platform::Drive;
using platform::DriveType;
using spurfix::test::TempTree;

// Collects the entries in list order, so a whole drive list is checked with one comparison; an
// empty combo gives an empty list.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

using SourcePageTest = WizardTest;

// Each case builds a window of its own and feeds it the case's drives. A CD-ROM drive is
// preselected ahead of a fixed disk; of two CD-ROM drives the first wins (index 1 in the third
// case); without one the first entry is taken; no drives give index -1 and an empty path.
TEST_F(SourcePageTest, DriveListWithLabelsAndPreselection) {
    struct ListCase {
        std::vector<Drive> drives;
        QStringList items;
        int selected;
        QString path;
    };
    // The path gains a trailing "/" unless it already has one: "/media/cd" becomes "/media/cd/",
    // while "/" stays "/".
    const ListCase cases[] = {
        {{{"/", DriveType::FixedDisk}, {"/media/cd", DriveType::CdRom}},
         {"/ (Festplatte)", "/media/cd (CD-ROM Laufwerk)"},
         1,
         "/media/cd/"},
        {{{"/", DriveType::FixedDisk}, {"/mnt/net", DriveType::Network}},
         {"/ (Festplatte)", "/mnt/net (Netzlaufwerk)"},
         0,
         "/"},
        {{{"/mnt/ram", DriveType::RamDisk},
          {"/media/a", DriveType::CdRom},
          {"/media/b", DriveType::CdRom}},
         {"/mnt/ram (RAM-Disk)", "/media/a (CD-ROM Laufwerk)", "/media/b (CD-ROM Laufwerk)"},
         1,
         "/media/a/"},
        {{{"/media/USB Stick", DriveType::Removable},
          {"/x", DriveType::Unreadable},
          {"/y", DriveType::Unknown}},
         {"/media/USB Stick (Wechseldatenträger)", "/x (nicht lesbar)", "/y (unbekannter Typ)"},
         0,
         "/media/USB Stick/"},
        {{}, {}, -1, ""},
    };
    for (const ListCase& c : cases) {
        TForm1 window;
        // The lambda holds `c` by reference; this is sound because the case and the window both
        // live only for this loop iteration.
        window.setDriveSource([&] { return c.drives; });
        // The list is filled when this call runs, which is why the checks follow it.
        window.FormActivate();
        EXPECT_EQ(Items(window.ChooseDirComboBox), c.items);
        EXPECT_EQ(window.ChooseDirComboBox->currentIndex(), c.selected);
        EXPECT_EQ(window.ChooseDirEdit->text(), c.path);
    }
}

// The folder chooser as a person uses it: the music's drive is chosen, then "..." opens
// the chooser on it, and a folder is chosen by a click and OK, by typing and Enter, or
// by double-clicks.
class FolderChooserTest : public WizardTest {
  protected:
    void SetUp() override {
        tree.folder("Musik/Pop");
        tree.folder("Musik/Rock");
        tree.folder("Andere");
        // Per the preselection rule shown above, the CD-ROM entry `root` is preselected over "/",
        // so the chooser opens on the test's tree.
        drives = {{"/", DriveType::FixedDisk}, {root, DriveType::CdRom}};
        WizardTest::SetUp();
        UserClick(form->ForwardToChooseDir);
        UserClick(form->ChooseDir);
    }

    // Opens the chooser with "..." and lets `act` work in it, shown for real.
    void InChooser(const std::function<void(DirectoryListBox*)>& act) {
        // Called when "..." runs the dialog. The dialog is shown and activated for real, so key
        // events reach it; `act` then runs while it is open. The result is whatever OK, Cancel or
        // Enter set inside `act`.
        prompter.onDialog = [&](QDialog& dialog) {
            dialog.show();
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            act(chooser->DirectoryListBox1);
            const int result = dialog.result();
            dialog.hide();
            return result;
        };
        // `act` is only captured by reference here; this is sound because the dialog runs inside
        // this click, while `act` still exists.
        UserClick(form->ChooseDirButton);
    }

    // Searches for an entry by its shown text. A missing name records a failure and returns the
    // first item rather than null, so the caller's rectangle lookup can go on.
    static QListWidgetItem* Entry(DirectoryListBox* list, const QString& name) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() == name) {
                return list->item(i);
            }
        }
        ADD_FAILURE() << name.toStdString() << " is not listed";
        return list->item(0);
    }

    // visualItemRect gives viewport coordinates, which is why clicks at this point go to
    // `list->viewport()`.
    static QPoint Where(DirectoryListBox* list, const QString& name) {
        return list->visualItemRect(Entry(list, name)).center();
    }

    TempTree tree;
    // tree.root() ends in "/"; dropping it makes a drive name like a mount point ("/tmp/x/"
    // becomes "/tmp/x"). The page adds the "/" back, as the expected `root + "/"` below shows.
    const std::string root = tree.root().substr(0, tree.root().size() - 1);
};

// A newly chosen drive replaces the chosen folder with that drive's root; nothing of "Musik" is
// kept.
TEST_F(FolderChooserTest, AnotherDriveResetsThePath) {
    ChooseFolder(tree.path("Musik"));
    ChooseDrive("/");
    EXPECT_EQ(form->ChooseDirEdit->text(), QStringLiteral("/"));
    EXPECT_EQ(form->sourcePath(), "/");
}

// Ticking the main-drive choice disables the field and gives it the Button colour. Its text and
// the source stay on the folder chosen before.
TEST_F(FolderChooserTest, TheMainDriveChoiceGreysTheFieldAndKeepsThePath) {
    const QColor button = QApplication::palette().color(QPalette::Button);
    const QColor base = QApplication::palette().color(QPalette::Base);
    EXPECT_TRUE(form->ChooseDirEdit->isEnabled());
    EXPECT_TRUE(form->ChooseDirButton->isEnabled());
    EXPECT_EQ(form->ChooseDirEdit->palette().color(QPalette::Base), base);
    ChooseFolder(tree.path("Musik/Pop"));
    UserClick(form->UseMainDir);
    EXPECT_FALSE(form->ChooseDirEdit->isEnabled());
    EXPECT_FALSE(form->ChooseDirButton->isEnabled());
    EXPECT_EQ(form->ChooseDirEdit->palette().color(QPalette::Base), button);
    EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(root + "/Musik/Pop"));
    EXPECT_EQ(form->sourcePath(), root + "/Musik/Pop") << "the reading starts there";
}

TEST_F(FolderChooserTest, ListsTheWayDownAndTheSubfolders) {
    QStringList shown;
    bool folderIcons = true;
    InChooser([&](DirectoryListBox* list) {
        EXPECT_EQ(list->directory(), root);
        for (int i = 0; i < list->count(); ++i) {
            shown << list->item(i)->text();
            folderIcons = folderIcons && !list->item(i)->icon().isNull();
        }
        UserClick(chooser->Button2);
    });
    // The list shows "/" and each component down to root, then the subfolders. For root
    // "/tmp/abc", 2 slashes give "/", "tmp", "abc", "Andere", "Musik": 2 + 1 + 2 = 5 entries.
    const int depth = static_cast<int>(std::count(root.begin(), root.end(), '/'));
    ASSERT_EQ(shown.size(), depth + 1 + 2);
    EXPECT_EQ(shown.front(), QStringLiteral("/"));
    EXPECT_EQ(shown.mid(shown.size() - 2), (QStringList{"Andere", "Musik"}));
    EXPECT_TRUE(folderIcons);
    // Button2 closes the dialog without choosing, so the field keeps the drive's preselected path.
    EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(root + "/")) << "cancelled";
}

TEST_F(FolderChooserTest, AClickAndOkChooseTheSelectedFolder) {
    InChooser([&](DirectoryListBox* list) {
        UserClick(list->viewport(), Where(list, QStringLiteral("Andere")));
        UserClick(chooser->Button1);
    });
    EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(root + "/Andere"));
    EXPECT_EQ(form->sourcePath(), root + "/Andere");
}

// Enter opens the selected folder, as in a file manager; Enter on the folder that is open
// chooses it.
TEST_F(FolderChooserTest, TypingFindsAFolderEnterOpensItAndEnterChoosesIt) {
    InChooser([&](DirectoryListBox* list) {
        // Typing "m" then "u" selects the folder whose name starts with them.
        UserKey(Qt::Key_M);
        UserKey(Qt::Key_U);
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Musik"));
        UserKey(Qt::Key_Return);
        EXPECT_EQ(list->directory(), root + "/Musik");
        EXPECT_TRUE(chooser->isVisible()) << "Enter on another folder opens it";
        UserKey(Qt::Key_Return);
    });
    EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(root + "/Musik"));
}

TEST_F(FolderChooserTest, DoubleClicksGoDownAndUp) {
    QStringList below;
    InChooser([&](DirectoryListBox* list) {
        UserDoubleClick(list->viewport(), Where(list, QStringLiteral("Musik")));
        EXPECT_EQ(list->directory(), root + "/Musik");
        // The last two entries are the open folder's subfolders; the path entries come before
        // them.
        for (int i = list->count() - 2; i < list->count(); ++i) {
            below << list->item(i)->text();
        }
        UserDoubleClick(list->viewport(), Where(list, QStringLiteral("Rock")));
        UserKey(Qt::Key_Return);
    });
    EXPECT_EQ(below, (QStringList{"Pop", "Rock"}));
    EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(root + "/Musik/Rock"));
}

// Only the keyboard: Enter, Right and Ctrl+Enter open the selected folder, Left and
// Backspace go up, Home goes to the drive's root (here the music's drive, not "/"), Enter
// on the open folder is OK.
TEST_F(FolderChooserTest, TheKeyboardOpensFoldersGoesUpAndHome) {
    QString help;
    InChooser([&](DirectoryListBox* list) {
        help = chooser->toolTip();
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            std::string directory;  // below the drive's root
            QString selected;
        } steps[] = {
            {Qt::Key_Down, Qt::NoModifier, "", "Andere"},
            {Qt::Key_Down, Qt::NoModifier, "", "Musik"},
            {Qt::Key_Right, Qt::NoModifier, "/Musik", "Musik"},
            {Qt::Key_Down, Qt::NoModifier, "/Musik", "Pop"},
            {Qt::Key_Down, Qt::NoModifier, "/Musik", "Rock"},
            {Qt::Key_Return, Qt::ControlModifier, "/Musik/Rock", "Rock"},
            {Qt::Key_Left, Qt::NoModifier, "/Musik", "Musik"},
            {Qt::Key_Down, Qt::NoModifier, "/Musik", "Pop"},
            {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "/Musik/Pop", "Pop"},
            {Qt::Key_Home, Qt::NoModifier, "", ""},
            {Qt::Key_Right, Qt::NoModifier, "", ""},
            {Qt::Key_Down, Qt::NoModifier, "", "Andere"},
            {Qt::Key_Right, Qt::NoModifier, "/Andere", "Andere"},
            {Qt::Key_Backspace, Qt::NoModifier, "", ""},
            {Qt::Key_Down, Qt::NoModifier, "", "Andere"},
            {Qt::Key_Return, Qt::NoModifier, "/Andere", "Andere"},
        };
        // Read while the root is open: its entries end with root's own name, "Andere" and "Musik",
        // so count - 3 is root's entry. Steps with an empty `selected` expect it, since going up
        // or home selects the folder that is now open.
        const QString rootName = list->item(list->count() - 3)->text();
        for (const auto& step : steps) {
            UserKey(step.key, step.modifiers);
            // Right on the open folder's own entry (after Home) leaves the folder as it is.
            // Backspace from /Andere returns to root.
            EXPECT_EQ(list->directory(), root + step.directory) << "after key " << step.key;
            ASSERT_NE(list->currentItem(), nullptr);
            EXPECT_EQ(list->currentItem()->text(),
                      step.selected.isEmpty() ? rootName : step.selected)
                << "after key " << step.key;
        }
        // The last step opened /Andere; Enter on the open folder is OK, and that folder becomes
        // the source.
        UserKey(Qt::Key_Return);
    });
    EXPECT_EQ(form->sourcePath(), root + "/Andere");
    // `help` is the dialog's tooltip, read inside the dialog; each key used above must be named in
    // it, in German.
    for (const char* key :
         {"Eingabe", "Pfeil rechts", "Strg+Eingabe", "Pfeil links", "Rücktaste", "Pos1"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(key))) << key << " is not explained";
    }
}

// Hidden folders are left out until "Versteckte anzeigen" is ticked; then one may be
// opened and chosen like any other.
TEST_F(FolderChooserTest, HiddenFoldersOnlyWhenAsked) {
    tree.folder(".versteckt/innen");
    QStringList before;
    QStringList after;
    InChooser([&](DirectoryListBox* list) {
        EXPECT_EQ(chooser->ShowHidden->text(), QStringLiteral("Versteckte anzeigen"));
        EXPECT_FALSE(chooser->ShowHidden->isChecked());
        for (int i = 0; i < list->count(); ++i) {
            before << list->item(i)->text();
        }
        // A click near the left edge at half height toggles the check box, and the list is read
        // again at once.
        UserClick(chooser->ShowHidden, QPoint(8, chooser->ShowHidden->height() / 2));
        for (int i = 0; i < list->count(); ++i) {
            after << list->item(i)->text();
        }
        UserDoubleClick(list->viewport(), Where(list, QStringLiteral(".versteckt")));
        EXPECT_EQ(list->directory(), root + "/.versteckt");
        UserClick(chooser->Button1);
    });
    EXPECT_FALSE(before.contains(QStringLiteral(".versteckt")));
    EXPECT_TRUE(before.contains(QStringLiteral("Musik")));
    // ".versteckt" sorts before "Andere", because "." comes before letters.
    EXPECT_EQ(after.mid(after.size() - 3), (QStringList{".versteckt", "Andere", "Musik"}));
    EXPECT_EQ(form->sourcePath(), root + "/.versteckt");
    // Unticked, it hides them again.
    InChooser([&](DirectoryListBox* list) {
        UserClick(chooser->ShowHidden, QPoint(8, chooser->ShowHidden->height() / 2));
        // The chooser reopens in the hidden folder chosen last. Unticking hides hidden folders in
        // the list, but does not leave the folder that is open.
        EXPECT_EQ(list->directory(), root + "/.versteckt") << "an open hidden folder stays";
        EXPECT_EQ(list->item(list->count() - 1)->text(), QStringLiteral("innen"));
        // A click on the current entry gives the list the focus before Home.
        UserClick(list->viewport(), list->visualItemRect(list->currentItem()).center());
        UserKey(Qt::Key_Home);
        EXPECT_EQ(list->directory(), root);
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_NE(list->item(i)->text(), QStringLiteral(".versteckt"));
        }
        UserClick(chooser->Button2);
    });
}

// Where no folder was chosen yet, the chooser opens in the user's music folder, as the
// desktop names it (user-dirs.dirs), or at home without one; on another drive, at its root.
TEST_F(FolderChooserTest, StartsInTheMusicFolderOfTheUser) {
    // The file is rewritten for each case and removed afterwards; `disk` is a second tree,
    // standing in for music on the "/" drive.
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    // Music on the disk ("/"), and music on the drive of the test's tree.
    TempTree disk;
    disk.folder("Musik");
    const std::string onDisk = disk.path("Musik");
    const std::string onDrive = root + "/Musik";
    const auto startOnDrive = [&](const std::string& drive) {
        ChooseDrive(drive);
        std::string start;
        InChooser([&](DirectoryListBox* list) {
            start = list->directory();
            UserClick(chooser->Button2);
        });
        return start;
    };
    const struct {
        std::string musicLine;  // in user-dirs.dirs; none when empty
        std::string drive;
        std::string start;
    } cases[] = {
        {"XDG_MUSIC_DIR=\"" + onDisk + "\"\n", "/", onDisk},
        {"XDG_MUSIC_DIR=\"" + onDisk + "\"\n", root, root},
        {"XDG_MUSIC_DIR=\"" + onDrive + "\"\n", root, onDrive},
        {"XDG_MUSIC_DIR=\"" + disk.path("fehlt") + "\"\n", "/",
         QDir::homePath().toStdString()},
    };
    for (const auto& c : cases) {
        {
            // The stream closes at the end of the block, so the line is on disk before the chooser
            // opens.
            std::ofstream file(dirs.toStdString());
            file << c.musicLine;
        }
        EXPECT_EQ(startOnDrive(c.drive), c.start) << c.musicLine;
    }
    // Removed so that later steps in this test find no file and no music folder.
    QFile::remove(dirs);
    // A folder chosen before is where it opens again.
    ChooseFolder(tree.path("Andere"));
    InChooser([&](DirectoryListBox* list) {
        EXPECT_EQ(list->directory(), root + "/Andere");
        UserClick(chooser->Button2);
    });
}

// A path typed or pasted into the field is taken on "Weiter" (or Enter in the field); one
// that cannot be read gives the error box, and the page stays.
TEST_F(FolderChooserTest, ATypedOrPastedPath) {
    // A doubled "/" and a trailing "/" are normalised away; "~" becomes the home folder; a missing
    // folder is refused with the text exactly as typed.
    const struct {
        QString typed;
        bool pasted;
        std::string source;  // empty: refused
    } cases[] = {
        {QString::fromStdString(root + "/Musik/Pop"), true, root + "/Musik/Pop"},
        {QString::fromStdString(root + "/Musik//Rock/"), false, root + "/Musik/Rock"},
        {QString::fromStdString(root + "/gibt-es-nicht"), true, ""},
        {QStringLiteral("~"), false, QDir::homePath().toStdString()},
    };
    for (const auto& c : cases) {
        // A path that is taken moves on to the input page, so each case starts again on the drive
        // page.
        form->PageControl1->setCurrentWidget(form->Sheet_Drive);
        prompter.messages.clear();
        UserClick(form->ChooseDirEdit);
        if (c.pasted) {
            UserPaste(c.typed);
        } else {
            // Select-all and Delete empty the field, so the typed text replaces the old path.
            UserKey(Qt::Key_A, Qt::ControlModifier);
            UserKey(Qt::Key_Delete);
            for (const QChar character : c.typed) {
                // Each character goes as a key press to the focused window, as typing does.
                QTest::keyClick(QGuiApplication::focusWindow(), character.toLatin1());
            }
        }
        ASSERT_EQ(form->ChooseDirEdit->text(), c.typed);
        EXPECT_TRUE(form->ForwardToInput->isEnabled());
        // Enter in the field acts as "Weiter".
        UserKey(Qt::Key_Return);
        if (c.source.empty()) {
            EXPECT_EQ(page(), form->Sheet_Drive) << c.typed.toStdString();
            ASSERT_EQ(prompter.messages.size(), 1U);
            EXPECT_EQ(prompter.messages[0].kind, BoxKind::Error);
            EXPECT_EQ(prompter.messages[0].text,
                      QStringLiteral("Dieses Verzeichnis konnte nicht gelesen werden!\r\n\r\n%1"
                                     "\r\n\r\nMöglicherweise gibt es das Verzeichnis nicht, oder "
                                     "der Zugriff ist nicht erlaubt.")
                          .arg(c.typed));
            continue;
        }
        EXPECT_TRUE(prompter.messages.empty()) << c.typed.toStdString();
        EXPECT_EQ(page(), form->Sheet_Input) << c.typed.toStdString();
        EXPECT_EQ(form->sourcePath(), c.source);
        // The field is rewritten to the normalised source, e.g. "…/Musik//Rock/" becomes
        // "…/Musik/Rock".
        EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(c.source));
    }
    // The way on waits while the field is empty.
    form->PageControl1->setCurrentWidget(form->Sheet_Drive);
    UserClick(form->ChooseDirEdit);
    UserKey(Qt::Key_A, Qt::ControlModifier);
    UserKey(Qt::Key_Delete);
    // An empty field disables "Weiter".
    EXPECT_FALSE(form->ForwardToInput->isEnabled());
}

// With a large system font the chooser keeps the main window's fixed font: every text
// fits its control.
TEST_F(FolderChooserTest, EveryTextFitsWithALargeSystemFont) {
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(20);
    // The large font is in effect only while the dialog is built, then restored so later tests
    // keep the normal font. The dialog must still use WindowFont() and size each button to its
    // text.
    QApplication::setFont(large);
    TChooseDirDialog dialog;
    QApplication::setFont(before);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             dialog.Button1, dialog.Button2, dialog.ShowHidden}) {
        // Each button's preferred size must fit its actual size, and the button must lie inside
        // the dialog.
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        EXPECT_LE(button->sizeHint().height(), button->height()) << button->text().toStdString();
        EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->text().toStdString();
    }
    EXPECT_EQ(dialog.font(), WindowFont());
}

// A folder from the command line ("Öffnen mit Spurfix"): the folder is chosen and the
// drive that holds it, the longest mount point it lies below, is selected.
TEST_F(SourcePageTest, AFolderFromTheCommandLineChoosesItsDrive) {
    const struct {
        std::string folder;
        QString drive;
    } cases[] = {
        {"/media/stick/Musik/Pop", "/media/stick (Wechseldatenträger)"},
        {"/media/cd", "/media/cd (CD-ROM Laufwerk)"},
        {"/media/cdrom-alt/x", "/ (Festplatte)"},
    };
    for (const auto& c : cases) {
        form->openFolder(c.folder);
        EXPECT_EQ(form->ChooseDirComboBox->currentText(), c.drive) << c.folder;
        EXPECT_TRUE(form->ChooseDir->isChecked());
        EXPECT_TRUE(form->ChooseDirEdit->isEnabled());
        EXPECT_EQ(form->ChooseDirEdit->text(), QString::fromStdString(c.folder));
        // The folder is taken as given, with no trailing "/" added.
        EXPECT_EQ(form->sourcePath(), c.folder);
    }
}

// The preselected CD drive "/media/cd" holds no medium.
TEST_F(SourcePageTest, UnreadableDriveShowsTheErrorBoxInsteadOfTheChooser) {
    UserClick(form->ForwardToChooseDir);
    UserClick(form->ChooseDir);
    UserClick(form->ChooseDirButton);
    // No dialog runs; the error box replaces it, and the field keeps the drive's path.
    EXPECT_EQ(prompter.dialogsRun, 0);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::Error);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral(
                  "Dieses Laufwerk konnte nicht gelesen werden!\r\n\r\nMöglicherweise ist kein "
                  "Medium eingelegt oder es ist nicht formatiert."));
    EXPECT_EQ(form->ChooseDirEdit->text(), QStringLiteral("/media/cd/"));
}

// A disc inserted while the program runs: here a tmpfs mounted below /mnt in a mount
// namespace of the test's own. The list follows, the selection and the path stay until
// the user chooses another drive.
class MountWatchTest : public WizardTest {
  protected:
    void SetUp() override {
        // The variable is set only by the test's own entry, which runs it in a private mount
        // namespace; elsewhere mounting over /mnt is not attempted.
        if (std::getenv("SPURFIX_PRIVATE_MOUNTS") == nullptr) {
            GTEST_SKIP() << "needs a private mount namespace (its test entry runs in one)";
        }
        // A tmpfs over /mnt lets the test create "/mnt/stick" without touching the real /mnt; the
        // stick itself is mounted later.
        ASSERT_EQ(mount("spurfix", "/mnt", "tmpfs", 0, "size=1m"), 0);
        ASSERT_EQ(mkdir("/mnt/stick", 0755), 0);
        machineDrives = true;
        WizardTest::SetUp();
        UserClick(form->ForwardToChooseDir);
    }
    void TearDown() override {
        WizardTest::TearDown();
        // The stick is unmounted before /mnt, which it lies on. Errors are ignored, because the
        // test may have unmounted the stick already.
        umount("/mnt/stick");
        umount("/mnt");
    }
    bool Listed(const QString& item) const { return Items(form->ChooseDirComboBox).contains(item); }
};

TEST_F(MountWatchTest, InsertedAndRemovedDrivesComeAndGo) {
    // A tmpfs is listed with the "RAM-Disk" label.
    const QString stick = QStringLiteral("/mnt/stick (RAM-Disk)");
    QComboBox* combo = form->ChooseDirComboBox;
    ASSERT_FALSE(Listed(stick));
    const QString selectedBefore = combo->currentText();
    const std::string pathBefore = form->sourcePath();

    ASSERT_EQ(mount("spurfix", "/mnt/stick", "tmpfs", 0, "size=1m"), 0);
    // qWaitFor keeps processing events for up to 5 s, so the drive list has time to follow the
    // mount.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Listed(stick); }, 5000));
    // A new drive in the list moves neither the selection nor the source.
    EXPECT_EQ(combo->currentText(), selectedBefore);
    EXPECT_EQ(form->sourcePath(), pathBefore);

    // The user chooses it: a click opens the list, the arrows move, Enter takes it.
    UserClick(combo);
    // The signed distance decides the key: e.g. from index 0 to 3, three Down presses.
    const int steps = combo->findText(stick) - combo->currentIndex();
    for (int i = 0; i < std::abs(steps); ++i) {
        UserKey(steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    UserKey(Qt::Key_Return);
    ASSERT_EQ(combo->currentText(), stick);
    EXPECT_EQ(form->sourcePath(), "/mnt/stick/");

    ASSERT_EQ(umount("/mnt/stick"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Listed(stick); }, 5000));
    // When the selected drive disappears, the selection, the source and the field are all cleared,
    // and the way on closes.
    EXPECT_EQ(combo->currentIndex(), -1) << "the chosen drive is gone";
    EXPECT_EQ(form->sourcePath(), "") << "a source on a drive that is gone is no source";
    EXPECT_EQ(form->ChooseDirEdit->text(), QString());
    EXPECT_FALSE(form->ForwardToInput->isEnabled());
    UserKey(Qt::Key_Return);
    EXPECT_EQ(page(), form->Sheet_Drive) << "Enter does not go on without a source";

    // Another drive chosen, the first of the list: the way on opens again.
    UserClick(combo);
    // Home moves to the first entry; Enter takes it.
    UserKey(Qt::Key_Home);
    UserKey(Qt::Key_Return);
    ASSERT_EQ(combo->currentIndex(), 0);
    // The source is the path stored with the entry under Qt::UserRole.
    EXPECT_EQ(form->sourcePath(), combo->currentData(Qt::UserRole).toByteArray().toStdString());
    EXPECT_FALSE(form->sourcePath().empty());
    EXPECT_TRUE(form->ForwardToInput->isEnabled());
}

// At "/", the first entry is "/" itself, followed by its subfolders.
TEST(DirectoryListBox, RootAndErrors) {
    DirectoryListBox list;
    list.setDirectory("/");
    EXPECT_EQ(list.directory(), "/");
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("/"));
    EXPECT_GT(list.count(), 1);
    const int before = list.count();
    // A folder that cannot be read throws EInOutError and leaves the folder and the entries as
    // they were.
    EXPECT_THROW(list.setDirectory("/gibt/es/nicht"), EInOutError);
    EXPECT_EQ(list.directory(), "/");
    EXPECT_EQ(list.count(), before);
}

}  // namespace
}  // namespace spurfix::ui::test
