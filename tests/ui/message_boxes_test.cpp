/*
 * Checks the program's German dialogs and its handling of errors. BuildMessageBox is checked for
 * caption, icon, buttons, default and escape buttons, text and modality for each BoxKind. A real
 * Prompter is answered from a zero-delay timer that waits for the modal box. The save dialog
 * reports a missing folder through its callback and stays open. ApplicationTitleFor and
 * WithFullStop are checked against tables. Exceptions leaving an event handler or a window handler
 * must end up as one DefaultError message in the fixture's prompter.
 */
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/user_message.h"
#include "engine/in_out_error.h"
#include "support/temp_tree.h"
#include "ui/application_title.h"
#include "ui/error_display.h"
#include "ui/save_file_dialog.h"
#include "wizard_fixture.h"

namespace spurfix::ui::test {
namespace {

// Every kind gets the same CRLF text. The table gives each kind's caption, icon, button texts and
// escape button, while the default button must be OK for every kind.
TEST(MessageBoxes, BuiltAsTheyAreShown) {
    struct BoxCase {
        BoxKind kind;
        QString caption;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString escape;
    };
    const BoxCase cases[] = {
        {BoxKind::Error, "Fehler", QMessageBox::Critical, {"OK"}, "OK"},
        {BoxKind::Confirmation,
         "Bestätigung",
         QMessageBox::Question,
         {"OK", "Abbrechen"},
         "Abbrechen"},
        {BoxKind::ExportDone,
         "Bestätigung",
         QMessageBox::Question,
         {"OK", "Weitere Ausgabe", "Abbrechen"},
         "Weitere Ausgabe"},
        {BoxKind::Plain, ApplicationTitle(), QMessageBox::NoIcon, {"OK"}, "OK"},
        {BoxKind::DefaultError, ApplicationTitle(), QMessageBox::Critical, {"OK"}, "OK"},
    };
    for (const BoxCase& c : cases) {
        // The "\r\n\r\n" passed here must come back from text() as "\n\n", so the builder has to
        // turn CRLF pairs into plain line feeds.
        const auto box = BuildMessageBox(c.kind, QStringLiteral("Zeile 1\r\n\r\nZeile 2"));
        EXPECT_EQ(box->windowTitle(), c.caption);
        EXPECT_EQ(box->icon(), c.icon);
        QStringList buttons;
        for (QAbstractButton* button : box->buttons()) {
            buttons << button->text();
        }
        // Both lists are sorted, so only the set of button texts is compared and not the order in
        // which QMessageBox lays them out.
        buttons.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(buttons, expected) << c.caption.toStdString();
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("OK"));
        ASSERT_NE(box->escapeButton(), nullptr);
        EXPECT_EQ(box->escapeButton()->text(), c.escape);
        EXPECT_EQ(box->text(), QStringLiteral("Zeile 1\n\nZeile 2"));
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    }
}

// The real question after an export, answered with the keyboard and the mouse as a
// person does: Enter is OK, Esc and the close box stay for another output.
TEST(MessageBoxes, QuestionAfterAnExportAnsweredByAPerson) {
    // Finds a button by its text. A text that is not there records a non-fatal failure and returns
    // null, so the test reports it and goes on.
    const auto button = [](QMessageBox& box, const QString& text) {
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return static_cast<QAbstractButton*>(nullptr);
    };
    // Each pair is an action on the shown box and the Answer that Prompter::message must return.
    // Esc and the close box give Another, which matches the escape button the table above expects
    // for ExportDone.
    const std::pair<std::function<void(QMessageBox&)>, Answer> cases[] = {
        {[](QMessageBox&) { UserKey(Qt::Key_Return); }, Answer::Ok},
        {[](QMessageBox&) { UserKey(Qt::Key_Escape); }, Answer::Another},
        {[](QMessageBox& box) { box.close(); }, Answer::Another},
        {[&](QMessageBox& box) { UserClick(button(box, QStringLiteral("Weitere Ausgabe"))); },
         Answer::Another},
        {[&](QMessageBox& box) { UserClick(button(box, QStringLiteral("Abbrechen"))); },
         Answer::Cancel},
        {[&](QMessageBox& box) { UserClick(button(box, QStringLiteral("OK"))); }, Answer::Ok},
    };
    for (const auto& [act, expected] : cases) {
        bool acted = false;
        // The timer is set before the blocking call. message() runs the box modally, and the
        // zero-delay timer fires inside that loop, so the lambda finds the box as the active modal
        // widget.
        QTimer::singleShot(0, [&, act = act] {
            QMessageBox* box = nullptr;
            // A failed ASSERT inside this void lambda only leaves the lambda. The test then sees
            // acted still false.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box != nullptr && box->isVisible();
            }));
            // Activating the box and waiting for it sends the synthetic keys to the box and not to
            // some other window.
            box->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            act(*box);
            acted = true;
        });
        Prompter real;
        EXPECT_EQ(real.message(BoxKind::ExportDone, QStringLiteral("Fertig.")), expected);
        // acted shows that the answer came from the scheduled action and not from the box closing
        // by some other route.
        EXPECT_TRUE(acted);
    }
}

// Both dialogs are built but not shown, so only their settings and texts are checked.
TEST(MessageBoxes, InputBoxAndSaveDialog) {
    const auto input =
        BuildInputBox(QStringLiteral("Erweiterung hinfügen"), QStringLiteral("Frage"), {});
    EXPECT_EQ(input->windowTitle(), QStringLiteral("Erweiterung hinfügen"));
    EXPECT_EQ(input->labelText(), QStringLiteral("Frage"));
    EXPECT_EQ(input->okButtonText(), QStringLiteral("OK"));
    EXPECT_EQ(input->cancelButtonText(), QStringLiteral("Abbrechen"));

    const auto save = BuildSaveDialog({QStringLiteral("spurfix.txt"),
                                       QStringLiteral("txt"),
                                       QStringLiteral("Textdatei (*.txt)"),
                                       {}},
                                      [](const QString&) {});
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("txt"));
    EXPECT_EQ(save->nameFilters(), QStringList{QStringLiteral("Textdatei (*.txt)")});
    // The overwrite question stays on, so choosing an existing file asks before replacing it.
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite));
    // Qt's own dialog speaks German once the translation is loaded.
    QStringList texts;
    for (const QPushButton* button : save->findChildren<QPushButton*>()) {
        // The '&' is removed because in Qt button texts it marks the keyboard mnemonic, as in
        // "&Speichern".
        texts << button->text().remove(QLatin1Char('&'));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Speichern")))
        << texts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Abbrechen")))
        << texts.join(QLatin1Char(',')).toStdString();
}

// The real prompter's save dialog reports a missing folder as an error box.
// A box is centred as it is shown, once its size is known.
TEST(MessageBoxes, CentredOnTheScreen) {
    // The long two-paragraph text gives the box a size of its own. Centring is therefore checked
    // after the box has been laid out and shown.
    for (const BoxKind kind : {BoxKind::Confirmation, BoxKind::Error, BoxKind::Plain}) {
        const auto box = BuildMessageBox(
            kind, QStringLiteral("Die Daten wurden erfolgreich exportiert!\r\n\r\nKlicken sie "
                                 "[OK] um zurück zum Anfang zu kommen oder [Abbrechen] um Spurfix "
                                 "zu beenden."));
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // availableGeometry leaves out panels and docks. Halving an odd size rounds, so a
        // difference of one pixel is allowed.
        const QPoint centre = box->screen()->availableGeometry().center();
        const QPoint boxCentre = box->frameGeometry().center();
        EXPECT_LE(std::abs(boxCentre.x() - centre.x()), 1) << boxCentre.x() << " vs " << centre.x();
        EXPECT_LE(std::abs(boxCentre.y() - centre.y()), 1) << boxCentre.y() << " vs " << centre.y();
        box->hide();
    }
}

// The callback is the only error path. The first accept names a missing folder, so the dialog does
// not accept and one Error message is sent. The second accept names a file in an existing
// temporary folder and adds no message.
TEST(SaveDialog, AcceptsOnlyANameInAnExistingFolder) {
    FakePrompter prompter;
    const auto save =
        BuildSaveDialog({QStringLiteral("spurfix.txt"),
                         QStringLiteral("txt"),
                         QStringLiteral("Textdatei (*.txt)"),
                         {}},
                        [&](const QString& message) { prompter.message(BoxKind::Error, message); });
    save->selectFile(QStringLiteral("/gibt/es/nicht/liste.txt"));
    save->accept();
    // The refused accept() leaves the result at its initial Rejected value.
    EXPECT_EQ(save->result(), QDialog::Rejected);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::Error);
    const QString text = prompter.messages[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Der Ordner \"")) &&
                text.endsWith(QStringLiteral("/gibt/es/nicht\" existiert nicht.")))
        << text.toStdString();

    spurfix::test::TempTree tree;
    save->selectFile(QString::fromStdString(tree.path("liste.txt")));
    save->accept();
    EXPECT_EQ(save->result(), QDialog::Accepted);
    EXPECT_EQ(prompter.messages.size(), 1U);
}

// The title is the file name up to its first dot, first letter upper case and the rest lower case.
// "/opt/SPURFIX.Beta.exe" gives "Spurfix". "/a.b/Mein.Programm" gives "Mein", because dots in the
// folder part do not count. ".versteckt" gives an empty title, because nothing comes before the
// dot.
TEST(ApplicationTitle, FromTheExecutableName) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/spurfix", "Spurfix"},
        {"Spurfix.exe", "Spurfix"},
        {"/opt/SPURFIX.Beta.exe", "Spurfix"},
        {"./build/sPuRfIx", "Spurfix"},
        {"/usr/bin/ärger", "Ärger"},
        {"/a.b/Mein.Programm", "Mein"},
        {".versteckt", ""},
        {"Ä", "Ä"},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(ApplicationTitleFor(path), title) << path.toStdString();
    }
}

// A full stop is added unless the text already ends in '.' or '!'. A trailing digit or '/' also
// gets one, and an empty string stays empty.
TEST(DefaultErrorDisplay, AppendsAFullStopAfterLaterCharacters) {
    EXPECT_EQ(core::WithFullStop(QStringLiteral("Dateizugriff verweigert")),
              QStringLiteral("Dateizugriff verweigert."));
    EXPECT_EQ(core::WithFullStop(QStringLiteral("E/A-Fehler 32")),
              QStringLiteral("E/A-Fehler 32."));
    EXPECT_EQ(core::WithFullStop(QStringLiteral("Fertig.")), QStringLiteral("Fertig."));
    EXPECT_EQ(core::WithFullStop(QStringLiteral("Wirklich!")), QStringLiteral("Wirklich!"));
    EXPECT_EQ(core::WithFullStop(QStringLiteral("Pfad /")), QStringLiteral("Pfad /."));
    EXPECT_EQ(core::WithFullStop(QString()), QString());
}

using DefaultErrorTest = WizardTest;

// An event handler that throws: the application object shows the error and goes on. Only
// the program's own German messages are shown as they are, never a library's raw text.
class ThrowingReceiver : public QObject {
  public:
    explicit ThrowingReceiver(std::function<void()> thrower) : thrower_(std::move(thrower)) {}

  protected:
    // The stored callable runs for every User event sent to the receiver, so its exception leaves
    // customEvent from inside sendEvent.
    void customEvent(QEvent*) override { thrower_(); }

  private:
    std::function<void()> thrower_;
};

// Only EInOutError keeps its own text, with a full stop added. bad_alloc, ENOSPC, other standard
// exceptions and a thrown int each map to a fixed German text, so "kaputt" and "/x" never reach
// the box.
TEST_F(DefaultErrorTest, WhatLeavesAnEventHandlerIsShownInGerman) {
    const std::pair<std::function<void()>, QString> cases[] = {
        {[] { throw EInOutError(5, "Dateizugriff verweigert"); },
         QStringLiteral("Dateizugriff verweigert.")},
        {[] { throw std::bad_alloc(); }, QStringLiteral("Zu wenig Arbeitsspeicher.")},
        {[] { throw std::system_error(ENOSPC, std::generic_category(), "/x"); },
         QStringLiteral("Zu wenig Speicherplatz.")},
        {[] { throw std::runtime_error("kaputt"); }, QStringLiteral("Unbekannter Fehler.")},
        {[] { throw 42; }, QStringLiteral("Unbekannter Fehler.")},
    };
    for (const auto& [thrower, shown] : cases) {
        // Cleared on each pass so that every case counts only the one message it caused.
        prompter.messages.clear();
        ThrowingReceiver receiver(thrower);
        QEvent event(QEvent::User);
        // sendEvent delivers at once, so the message is already recorded when the checks below
        // run.
        QCoreApplication::sendEvent(&receiver, &event);
        ASSERT_EQ(prompter.messages.size(), 1U);
        EXPECT_EQ(prompter.messages[0].kind, BoxKind::DefaultError);
        EXPECT_EQ(prompter.messages[0].text, shown);
    }
}

// A window handler that throws, clicked as a person would: the box, and the window
// stays on its page and goes on working.
TEST_F(DefaultErrorTest, AThrowingHandlerShowsTheBoxAndTheProgramGoesOn) {
    form->PageControl1->setCurrentWidget(form->Sheet_Output);
    // The fake save dialog answers with a path whose folder is missing. The handler behind the
    // Save click throws, and the text comes from the default error display and not from an Error
    // box.
    prompter.fileNames = {QStringLiteral("/gibt/es/nicht/liste.txt")};
    QTest::mouseClick(form->SaveButton, Qt::LeftButton);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(prompter.messages[0].kind, BoxKind::DefaultError);
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("„/gibt/es/nicht/liste.txt“ kann nicht geschrieben werden: Den Ordner "
                             "„/gibt/es/nicht“ gibt es nicht."));
    EXPECT_EQ(page(), form->Sheet_Output);
    // Going back to the preview after the error shows that the window still reacts.
    QTest::mouseClick(form->BackToPreview, Qt::LeftButton);
    EXPECT_EQ(page(), form->Sheet_Preview);
}

}  // namespace
}  // namespace spurfix::ui::test
