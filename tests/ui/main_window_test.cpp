#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>

#include "support/temp_tree.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using MainWindowTest = WizardTest;

// The design size is the first and the smallest; the window may grow and be maximized.
TEST_F(MainWindowTest, WindowWithoutTabsThatMayGrow) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Spurfix v2.0 beta (#061124)"));
    EXPECT_EQ(form->size(), QSize(335, 248));
    EXPECT_EQ(form->minimumSize(), QSize(335, 248));
    EXPECT_GT(form->maximumSize().width(), 2000);
    EXPECT_GT(form->maximumSize().height(), 2000);
    EXPECT_EQ(form->PageControl1->geometry(), QRect(0, 0, 335, 248));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(page(), form->Sheet_About);
    EXPECT_EQ(form->PageControl1->count(), 7);
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 335, 1));
}

// Without a window manager a window may be shown long before it is activated: the first
// showing already gives the window of the first activation.
TEST_F(MainWindowTest, TheFirstShowingGivesTheWindowOfTheFirstActivation) {
    TForm1 fresh;
    fresh.setDriveSource([this] { return drives; });
    EXPECT_EQ(fresh.size(), QSize(335, 264));
    fresh.show();  // no event has been processed: no activation yet
    EXPECT_FALSE(fresh.isActiveWindow());
    EXPECT_EQ(fresh.size(), QSize(335, 248));
    EXPECT_EQ(fresh.ChooseDirComboBox->count(), 3);
}

TEST_F(MainWindowTest, LaterActivationsChangeNothing) {
    spurfix::test::TempTree tree;
    tree.file("kept.mp3");
    ASSERT_NO_FATAL_FAILURE(ReadFolder(tree.root().substr(0, tree.root().size() - 1)));
    form->AllowFiles->item(0)->setCheckState(Qt::Unchecked);
    form->FormActivate();
    form->FormActivate();
    EXPECT_EQ(form->ChooseDirComboBox->count(), 3);
    EXPECT_EQ(form->size(), QSize(335, 248));
    EXPECT_EQ(form->job().scanList().size(), 1U);
    EXPECT_EQ(form->AllowFiles->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(form->job().options().allowedExtensions[0].checked)
        << "the job holds what the list shows";
}

TEST_F(MainWindowTest, CloseReleasesTheScanList) {
    spurfix::test::TempTree tree;
    tree.file("gelesen.mp3");
    ASSERT_NO_FATAL_FAILURE(ReadFolder(tree.root().substr(0, tree.root().size() - 1)));
    ASSERT_EQ(form->job().scanList().size(), 1U);
    form->close();
    EXPECT_TRUE(form->job().scanList().empty());
    EXPECT_EQ(form->job().readingState(), core::ReadingState::Ended)
        << "a close outside a reading leaves the state";
}

}  // namespace
}  // namespace spurfix::ui::test
