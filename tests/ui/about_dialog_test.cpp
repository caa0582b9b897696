/*
 * Checks the About box: that the welcome page runs it modally through the fixture's prompter, its
 * fixed size, layout and texts, and that its two link labels open through QDesktopServices. The
 * tests swap the desktop's mailto and https handlers for a LinkCatcher, so no real program is
 * started. A final test checks that only the small close button ends the box, with result 1.
 */
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

// Needs Q_OBJECT and the moc include at the end, because setUrlHandler calls the slot named "open"
// by its name.
class LinkCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

using AboutDialogTest = WizardTest;

TEST_F(AboutDialogTest, ShownModallyFromTheWelcomePage) {
    // Stands in for running the dialog and checks that it is the fixture's About box. The 1
    // returned is the dialog's result.
    prompter.onDialog = [this](QDialog& dialog) {
        EXPECT_EQ(&dialog, about.get());
        return 1;
    };
    Click(form->AboutButton);
    EXPECT_EQ(prompter.dialogsRun, 1);
    EXPECT_EQ(page(), form->Sheet_About);
}

TEST_F(AboutDialogTest, BorderlessBoxWithItsTexts) {
    EXPECT_EQ(about->size(), QSize(351, 353));
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about->Label1->text(), QStringLiteral("Spurfix"));
    EXPECT_EQ(about->Label2->text(), QStringLiteral("v2.0"));
    EXPECT_FALSE(about->Label3->text().isEmpty());
    const QStringList memo1 = about->Memo1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(memo1.size(), 7);
    // The first memo holds seven lines with blanks at indexes 1 and 5. The last line asks for
    // mail, and the address itself sits in Label6.
    EXPECT_TRUE(memo1[1].isEmpty() && memo1[5].isEmpty());
    EXPECT_EQ(memo1[6], QStringLiteral("Für Kritik oder Anregungen schreibe mir eine E-Mail an:"));
    EXPECT_EQ(about->Memo2->toPlainText(),
              QStringLiteral("\noder besuche mich im Internet unter:"));
    EXPECT_TRUE(about->Label6->text().endsWith(QStringLiteral("@example.org")));
    EXPECT_TRUE(about->Label7->text().contains(QStringLiteral("example.org")));
    EXPECT_EQ(about->Label6->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about->SpeedButton1->geometry(), QRect(325, 4, 18, 18));
    EXPECT_EQ(about->ResetButton->text(), QStringLiteral("Zurücksetzen"));
    EXPECT_LE(about->ResetButton->sizeHint().width(), about->ResetButton->width());
    EXPECT_TRUE(about->Panel4->rect().contains(about->ResetButton->geometry()));
    EXPECT_GT(about->ResetButton->y(), about->Label7->geometry().bottom()) << "below the links";
}

TEST_F(AboutDialogTest, LinksOpenThroughTheDesktopAndTheBoxStays) {
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    about->show();
    QTest::mouseClick(about->Label6, Qt::LeftButton);
    QTest::mouseClick(about->Label7, Qt::LeftButton);
    // The handlers are removed before the checks, so a failed expectation does not leave the
    // catcher in place for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened,
              (QList<QUrl>{QUrl(QStringLiteral("mailto:spurfix@example.org")),
                           QUrl(QStringLiteral("https://www.example.org/spurfix"))}));
    EXPECT_TRUE(about->isVisible());
    about->hide();
}

TEST_F(AboutDialogTest, OnlyTheCloseButtonClosesIt) {
    about->show();
    QTest::keyClick(about.get(), Qt::Key_Escape);
    // Neither Escape nor Return closes the box, unlike a usual QDialog.
    QTest::keyClick(about.get(), Qt::Key_Return);
    EXPECT_TRUE(about->isVisible());
    QTest::mouseClick(about->SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(about->result(), 1);
}

}  // namespace
}  // namespace spurfix::ui::test

#include "about_dialog_test.moc"
