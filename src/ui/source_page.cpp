// The source page: the drive list and the choice of one folder.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include "engine/in_out_error.h"
#include "ui/byte_text.h"
#include "ui/choose_dir_dialog.h"
#include "ui/dialog_seam.h"
#include "ui/error_display.h"
#include "ui/fonts.h"
#include "ui/page_frame.h"
#include "ui/tform1.h"

namespace spurfix::ui {

using namespace page_geometry;

namespace {

// Each combo entry carries its drive's root as bytes under this role: the mount point with a
// trailing slash, or "/" alone.
constexpr int kMountPointRole = Qt::UserRole;

// Turns a drive type into the suffix shown after its mount point. An unknown type falls through to
// the closing text.
QString DriveLabel(platform::DriveType type) {
    switch (type) {
        case platform::DriveType::Unreadable:
            return QStringLiteral(" (nicht lesbar)");
        case platform::DriveType::Removable:
            return QStringLiteral(" (Wechseldatenträger)");
        case platform::DriveType::FixedDisk:
            return QStringLiteral(" (Festplatte)");
        case platform::DriveType::Network:
            return QStringLiteral(" (Netzlaufwerk)");
        case platform::DriveType::CdRom:
            return QStringLiteral(" (CD-ROM Laufwerk)");
        case platform::DriveType::RamDisk:
            return QStringLiteral(" (RAM-Disk)");
        case platform::DriveType::Archive:
            return QStringLiteral(" (Archiv)");
        case platform::DriveType::Unknown:
            break;
    }
    return QStringLiteral(" (unbekannter Typ)");
}

}  // namespace

void TForm1::buildDrivePage() {
    Sheet_Drive = MakePage(PageControl1, QStringLiteral("Sheet_Drive"));
    PageControl1->addWidget(Sheet_Drive);
    MakeTitleBand(Sheet_Drive, QStringLiteral("StaticText5"), QStringLiteral(" Quelle wählen"));
    QGroupBox* box = MakeContentBox(Sheet_Drive, QStringLiteral("GroupBoxDrive"));
    StaticText4 = MakeWithText<QLabel>(box, QStringLiteral("StaticText4"),
                                       QStringLiteral("Wähle hier das einzulesende Laufwerk:"),
                                       QRect(10, 10, 305, 16));
    ChooseDirComboBox =
        Make<QComboBox>(box, QStringLiteral("ChooseDirComboBox"), QRect(10, 30, 307, 24));
    ChooseDirComboBox->setFont(CourierFont(12));
    ChooseDirComboBox->setEditable(false);
    UseMainDir = MakeWithText<QRadioButton>(box, QStringLiteral("UseMainDir"),
                                            QStringLiteral("gesamtes Laufwerk einlesen"),
                                            QRect(10, 64, 305, 18));
    UseMainDir->setChecked(true);
    ChooseDir = MakeWithText<QRadioButton>(
        box, QStringLiteral("ChooseDir"),
        QStringLiteral("nur innerhalb dieses Verzeichnisses einlesen:"), QRect(10, 86, 305, 18));
    // A path may be typed or pasted as well as chosen; it is checked on "Weiter".
    ChooseDirEdit = Make<QLineEdit>(box, QStringLiteral("ChooseDirEdit"), QRect(28, 110, 249, 24));
    ChooseDirEdit->setEnabled(false);
    SetEnabledLook(ChooseDirEdit, false);
    ChooseDirButton = MakeWithText<QPushButton>(box, QStringLiteral("ChooseDirButton"),
                                                QStringLiteral("..."), QRect(283, 110, 34, 24));
    ChooseDirButton->setEnabled(false);

    QWidget* bar = MakeBottomBar(Sheet_Drive, QStringLiteral("BarDrive"));
    BackToAbout = MakeBackButton(bar, QStringLiteral("BackToAbout"), false);
    ForwardToInput =
        MakeForwardButton(bar, QStringLiteral("ForwardToInput"), QStringLiteral("Weiter >>"));

    // activated fires only on a user's choice, not on setCurrentIndex in refreshDriveList or
    // openFolder, so those keep the source path they set.
    connect(ChooseDirComboBox, qOverload<int>(&QComboBox::activated), this,
            [this] { RunGuarded([this] { ChooseDirComboBoxChange(); }); });
    // A radio button reports its click only when it becomes selected.
    for (QRadioButton* choice : {UseMainDir, ChooseDir}) {
        // ChooseDirClick flips the edit and chooser, so it must run once per change of selection:
        // only the newly selected button reports; the deselected one is ignored.
        connect(choice, &QRadioButton::toggled, this, [this](bool selected) {
            if (selected) {
                RunGuarded([this] { ChooseDirClick(); });
            }
        });
    }
    // textEdited comes only from typing, not from setText in setSourcePath, so sourceTyped_ marks
    // text that ForwardToInputClick must still check. Whitespace alone keeps the way on closed.
    connect(ChooseDirEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        sourceTyped_ = true;
        ForwardToInput->setEnabled(!text.trimmed().isEmpty());
    });
    onClick(ChooseDirButton, &TForm1::ChooseDirButtonClick);
    onClick(BackToAbout, &TForm1::BackToAboutClick);
    onClick(ForwardToInput, &TForm1::ForwardToInputClick);
}

std::vector<platform::Drive> TForm1::currentDrives() const {
    return driveSource_ ? driveSource_() : platform::ListDrives();
}

// firstCdRom is written only while it is still -1. A caller passing a valid index keeps it; one
// passing -1 gets the first CD-ROM row. For example, drives / and /media/cd give row 1.
void TForm1::addDriveItems(const std::vector<platform::Drive>& drives, int& firstCdRom) {
    for (const platform::Drive& drive : drives) {
        if (drive.type == platform::DriveType::CdRom && firstCdRom == -1) {
            firstCdRom = ChooseDirComboBox->count();
        }
        // "/" stays as it is, and "/media/cd" becomes "/media/cd/", so the prefix tests in
        // driveHolding stop at a path boundary.
        const std::string root = drive.mountPoint == "/" ? "/" : drive.mountPoint + "/";
        ChooseDirComboBox->addItem(DisplayText(drive.mountPoint) + DriveLabel(drive.type),
                                   QByteArray::fromStdString(root));
    }
}

// With an empty combo, currentIndex is -1, so the first CD-ROM is preselected, or else row 0. The
// source path then follows that selection, and the mount watch starts.
void TForm1::FillDriveList() {
    int selected = ChooseDirComboBox->currentIndex();
    addDriveItems(currentDrives(), selected);
    ChooseDirComboBox->setCurrentIndex(selected == -1 ? 0 : selected);
    ChooseDirComboBoxChange();
    watchMounts();
}

// At most one watch is made. A watch with a negative fd is still kept, so no later call tries
// again, and the list stays as first filled.
void TForm1::watchMounts() {
    if (mountWatch_ != nullptr) {
        return;
    }
    mountWatch_ = std::make_unique<platform::MountTableWatch>();
    if (mountWatch_->fd() < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(mountWatch_->fd(), QSocketNotifier::Exception, this);
    connect(notifier, &QSocketNotifier::activated, this,
            [this] { RunGuarded([this] { refreshDriveList(); }); });
}

// A disc is mounted only when it is inserted: the list follows the mounts while the
// program runs. The selection stays on its drive, and so does the source path. A drive
// that is gone leaves the list, its entry leaves no selection behind, and a source on it
// is no source: the path goes, and the way on waits until the user chooses again.
void TForm1::refreshDriveList() {
    // The selection is remembered by its root, not its row, since rows shift when drives come or
    // go.
    const QVariant selectedRoot = ChooseDirComboBox->currentData(kMountPointRole);
    ChooseDirComboBox->clear();
    int unused = -1;
    addDriveItems(currentDrives(), unused);
    const int selected =
        selectedRoot.isValid() ? ChooseDirComboBox->findData(selectedRoot, kMountPointRole) : -1;
    ChooseDirComboBox->setCurrentIndex(selected);
    // Only an entry that was selected and whose drive is gone empties the source. With no
    // selection before, the source path is left alone.
    if (selectedRoot.isValid() && selected == -1) {
        setSourcePath({});
    }
}

void TForm1::ChooseDirComboBoxChange() {
    if (ChooseDirComboBox->currentIndex() >= 0) {
        setSourcePath(ChooseDirComboBox->currentData(kMountPointRole).toByteArray().toStdString());
    }
}

// Every source change passes here: it clears sourceTyped_, so typed text no longer counts as
// pending, and an empty path disables the way on.
void TForm1::setSourcePath(const std::string& path) {
    sourceTyped_ = false;
    job_.setSource(path);
    ChooseDirEdit->setText(DisplayText(path));
    ForwardToInput->setEnabled(!path.empty());
}

// Returns the row whose root is the longest prefix of folder, or -1. For example, for
// /media/cd/music with roots / and /media/cd/, both match, and /media/cd/ wins with 10 characters
// against 1.
int TForm1::driveHolding(const std::string& folder) const {
    // The longest mount point the folder lies below.
    int drive = -1;
    size_t longest = 0;
    for (int i = 0; i < ChooseDirComboBox->count(); ++i) {
        const std::string root =
            ChooseDirComboBox->itemData(i, kMountPointRole).toByteArray().toStdString();
        // The second test lets a mount point given without its trailing slash match its own root.
        if (folder.rfind(root, 0) == 0 || folder + "/" == root) {
            if (root.size() > longest) {
                longest = root.size();
                drive = i;
            }
        }
    }
    return drive;
}

// Expands a leading ~, anchors a relative path at home, and checks that the result opens as a
// directory before taking it. On failure the error is shown and the source stays unchanged.
bool TForm1::takeTypedSource() {
    QString typed = ChooseDirEdit->text().trimmed();
    if (typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/"))) {
        typed = QDir::homePath() + typed.mid(1);
    }
    // A relative path is read from the home folder, where a file manager starts too.
    const QString path = QDir::cleanPath(QDir::home().absoluteFilePath(typed));
    const std::string bytes = QFile::encodeName(path).toStdString();
    // O_DIRECTORY makes open fail both for a missing path and for one that is not a folder. The
    // descriptor only serves this test and is closed at once.
    const int fd = open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ShowUnreadableFolder(path);
        return false;
    }
    ::close(fd);
    openFolder(bytes);
    return true;
}

// The drive holding the folder is selected without activated firing, so setSourcePath below
// decides the path. A folder on no listed drive keeps the current entry.
void TForm1::openFolder(const std::string& folder) {
    const int drive = driveHolding(folder);
    if (drive >= 0) {
        ChooseDirComboBox->setCurrentIndex(drive);
    }
    ChooseDir->setChecked(true);
    setSourcePath(folder);
}

// Any typed text not yet taken is replaced by the current source path before the edit and chooser
// flip.
void TForm1::ChooseDirClick() {
    if (sourceTyped_) {
        setSourcePath(sourcePath());  // what was typed and not taken goes
    }
    ChooseDirEdit->setEnabled(!ChooseDirEdit->isEnabled());
    ChooseDirButton->setEnabled(!ChooseDirButton->isEnabled());
    SetEnabledLook(ChooseDirEdit, ChooseDirButton->isEnabled());
}

void TForm1::ChooseDirButtonClick() {
    if (chooseDirDialog_ == nullptr) {
        return;
    }
    const std::string root =
        ChooseDirComboBox->currentData(kMountPointRole).toByteArray().toStdString();
    std::string start = sourcePath();
    // Where no folder was chosen yet, the chooser starts in the user's music, or at home,
    // where that lies on the chosen drive.
    if (start == root) {
        for (const QString& candidate :
             {QStandardPaths::writableLocation(QStandardPaths::MusicLocation), QDir::homePath()}) {
            const std::string folder = QFile::encodeName(QDir::cleanPath(candidate)).toStdString();
            if (!candidate.isEmpty() && QFileInfo(candidate).isDir() &&
                driveHolding(folder) == ChooseDirComboBox->currentIndex()) {
                start = folder;
                break;
            }
        }
    }
    // Setting the drive root or folder throws EInOutError where the medium cannot be read. The
    // user is then told, and the dialog is not shown.
    try {
        chooseDirDialog_->DirectoryListBox1->setDriveRoot(root);
        chooseDirDialog_->DirectoryListBox1->setDirectory(start);
    } catch (const EInOutError&) {
        CurrentPrompter().message(
            BoxKind::Error,
            QStringLiteral("Dieses Laufwerk konnte nicht gelesen werden!\r\n\r\nMöglicherweise ist "
                           "kein Medium eingelegt oder es ist nicht formatiert."));
        return;
    }
    // Only an accepted dialog changes the source; a cancel keeps the previous path.
    if (CurrentPrompter().runDialog(*chooseDirDialog_) == QDialog::Accepted) {
        setSourcePath(chooseDirDialog_->DirectoryListBox1->selectedDirectory());
    }
}

void TForm1::BackToAboutClick() {
    showPage(Sheet_About);
}

}  // namespace spurfix::ui
