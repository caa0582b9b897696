// The window and the folder chooser may grow: the preview list, the trace and the
// chooser's list take the room, the frame of each page follows, every other control keeps
// its place and size. The design size is the smallest and comes back.
#include <QAbstractItemModel>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <map>
#include <string>

#include "support/temp_tree.h"
#include "ui/folder_trace.h"
#include "ui/system_font_scale.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

using spurfix::test::TempTree;

// The rows of a list view shown whole in its viewport.
int WholeRowsShown(const QListView* list) {
    int rows = 0;
    const QRect viewport = list->viewport()->rect();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        rows += viewport.contains(list->visualRect(list->model()->index(row, 0))) ? 1 : 0;
    }
    return rows;
}

// Every control of a page but its frame, by name, with its place in the page.
std::map<std::string, QRect> Controls(const QWidget* page) {
    std::map<std::string, QRect> controls;
    for (const QWidget* control : page->findChildren<QWidget*>()) {
        const QWidget* box = control->parentWidget();
        if (!control->objectName().isEmpty() && box != page &&
            !box->objectName().startsWith("Bar") && !box->objectName().startsWith("Panel16") &&
            qobject_cast<const QGroupBox*>(box)) {
            controls[control->objectName().toStdString()] =
                QRect(control->mapTo(page, QPoint(0, 0)), control->size());
        }
    }
    return controls;
}

class WindowGrowthTest : public WizardTest {
  protected:
    void SetUp() override {
        tree.folder("src");
        for (int i = 1; i <= 120; ++i) {
            tree.file("src/" + std::to_string(1000 + i) + " Lied.mp3");
        }
        WizardTest::SetUp();
        ReadFolder(tree.path("src"));
        form->PageControl1->setCurrentWidget(form->Sheet_Dirs);
        Click(form->ForwardToPreview);
    }

    // The window's frame as a person sees it: the forward button at the bottom right,
    // the title band across, the list between them.
    void ExpectTheFrameFollows() {
        for (int i = 0; i < form->PageControl1->count(); ++i) {
            QWidget* page = form->PageControl1->widget(i);
            EXPECT_EQ(page->size(), form->size()) << page->objectName().toStdString();
        }
        const QPoint forward = form->ForwardToOutput->mapTo(form.get(), QPoint(0, 0));
        EXPECT_EQ(form->ForwardToOutput->size(), QSize(96, 28)) << "the button keeps its size";
        EXPECT_EQ(forward.x() + 96, form->width() - 4) << "at the right";
        EXPECT_EQ(forward.y() + 28, form->height() - 4 - 2) << "at the bottom";
        const QWidget* band =
            form->Sheet_Preview->findChild<QLabel*>(QStringLiteral("StaticText12"));
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->width(), form->width() - 8);
        EXPECT_EQ(form->Preview->width(), form->width() - 8);
        EXPECT_LT(form->Preview->geometry().bottom(), forward.y());
        EXPECT_EQ(form->PlayOrder->size(), QSize(327, 22)) << "the order keeps its size";
    }

    TempTree tree;
};

TEST_F(WindowGrowthTest, AMaximizedWindowShowsMorePreviewLines) {
    const int designRows = WholeRowsShown(form->Preview);
    const QRect designList = form->Preview->geometry();
    const auto designControls = Controls(form->Sheet_Files);
    ASSERT_FALSE(designControls.empty());
    ASSERT_GT(designRows, 3);
    ASSERT_LT(designRows, 120);

    form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->height() > 400; }))
        << form->width() << "x" << form->height();
    ExpectTheFrameFollows();
    EXPECT_GT(WholeRowsShown(form->Preview), designRows + 10);
    EXPECT_EQ(Controls(form->Sheet_Files), designControls) << "the options keep their places";
    // The trace of the reading takes the room on its page as well.
    EXPECT_EQ(form->InputPreview->width(), form->width() - 8);
    EXPECT_GT(form->InputPreview->height(), 300);

    // Back to the design size: everything where it was designed.
    form->showNormal();
    form->resize(335, 248);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(335, 248); }));
    EXPECT_EQ(form->Preview->geometry(), designList);
    EXPECT_EQ(WholeRowsShown(form->Preview), designRows);
    ExpectTheFrameFollows();
}

// No smaller than designed.
TEST_F(WindowGrowthTest, NeverSmallerThanItsDesign) {
    form->resize(200, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(335, 248));
    form->resize(500, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(500, 400); }));
    ExpectTheFrameFollows();
    form->resize(335, 248);
}

// The folder chooser grows too: its list takes the room, the buttons stay at the right.
TEST_F(WindowGrowthTest, TheChooserGrows) {
    TChooseDirDialog& dialog = *chooser;
    EXPECT_EQ(dialog.size(), QSize(392, 202));
    EXPECT_EQ(dialog.minimumSize(), QSize(392, 202));
    const QRect designList = dialog.DirectoryListBox1->geometry();
    dialog.resize(600, 450);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.size() == QSize(600, 450); }));
    EXPECT_EQ(dialog.DirectoryListBox1->geometry(), designList.adjusted(0, 0, 208, 248));
    EXPECT_EQ(dialog.Button1->geometry(), QRect(512, 8, 80, 26));
    EXPECT_EQ(dialog.Button2->geometry(), QRect(512, 40, 80, 26));
    EXPECT_EQ(dialog.ShowHidden->geometry(), QRect(8, 424, 288, 20));
    dialog.hide();
    dialog.resize(392, 202);
}

// The scale a desktop's font calls for: none for the common desktops' defaults (Qt's 9,
// KDE's 10, GNOME's 11 points), beyond them the size against Qt's default in quarters. The
// window itself at 20 points is the end-to-end test system_font_scale.
TEST(SystemFontScale, GrowsWithTheDesktopsFontBeyondItsDefaults) {
    const std::pair<double, double> cases[] = {{-1, 1.0},   {0, 1.0},   {9, 1.0},
                                               {10, 1.0},   {11, 1.0},  {12, 1.25},
                                               {13.5, 1.5}, {16, 1.75}, {20, 2.25}};
    for (const auto& [points, scale] : cases) {
        EXPECT_EQ(ScaleForSystemFont(points), scale) << points << " pt";
    }
}

}  // namespace
}  // namespace spurfix::ui::test
