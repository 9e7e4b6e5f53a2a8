// Text the database cannot hold (a NUL, half of a surrogate pair) is refused
// where it is typed: the check itself, a text field bound to its control,
// and the login window, which explains the refusal in its status line.

#include "common/globals.h"
#include "auth/login_window.h"
#include "auth/login_window_view.h"
#include "support/scripted_dialogs.h"
#include "ui/controls.h"
#include "ui/qt/bind.h"
#include "ui/text_check.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

using namespace mivo;

namespace {

// The NUL is refused wherever it stands: at index 2 inside "de", NUL, "m", and at index 0 when it
// is the whole text.
const QChar kNul(u'\0');
// Followed directly by kLow, this half forms a complete character, which is storable. Left at the
// end of the text or before any other unit, it is refused.
const QChar kHigh(char16_t(0xD83D)); // first half of U+1F600
const QChar kLow(char16_t(0xDE00)); // second half of U+1F600

// Appends each QChar in order, so a row can put a NUL or a lone half at an exact index. For
// example, {a, kHigh} gives a two-unit string with the unpaired half at index 1.
QString chars(std::initializer_list<QChar> list)
{
    QString s;
    for (QChar c : list)
        s += c;
    return s;
}

} // namespace

class TextInputTest : public QObject {
    Q_OBJECT

private slots:
    // The "at" column counts UTF-16 units, not characters. In "pair, then a lone half" the
    // complete pair fills units 0 and 1, so the lone high half is reported at 2.
    void check_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at"); // -1: storable
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("latin and cyrillic") << QStringLiteral("demo Ёжик №5") << -1;
        QTest::newRow("complete pair") << chars({QChar(u'a'), kHigh, kLow, QChar(u'b')}) << -1;
        QTest::newRow("tab and line break") << QStringLiteral("a\tb\r\n") << -1;
        QTest::newRow("NUL") << chars({QChar(u'd'), QChar(u'e'), kNul, QChar(u'm')}) << 2;
        QTest::newRow("NUL alone") << chars({kNul}) << 0;
        QTest::newRow("high half at the end") << chars({QChar(u'a'), kHigh}) << 1;
        QTest::newRow("high half before a letter") << chars({kHigh, QChar(u'a')}) << 0;
        QTest::newRow("low half alone") << chars({QChar(u'a'), kLow, QChar(u'b')}) << 1;
        // A low half first is unpaired even though a high half follows it, so the first unit is
        // already refused.
        QTest::newRow("halves in the wrong order") << chars({kLow, kHigh}) << 0;
        QTest::newRow("pair, then a lone half") << chars({kHigh, kLow, kHigh}) << 2;
    }
    // For storable text the message is empty. Otherwise it names the field and the code point, and
    // the fixed case shows the exact wording for a NUL, with four hex digits.
    void check()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QCOMPARE(ui::unstorableCharacterAt(text), qsizetype(at));
        const QString message = ui::unstorableCharacterMessage(QStringLiteral("Логин"), text);
        if (at < 0) {
            QCOMPARE(message, QString());
        } else {
            QVERIFY2(message.startsWith(QStringLiteral("Логин содержит символ U+")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("нельзя сохранить в базе данных")), qPrintable(message));
        }
        QCOMPARE(ui::unstorableCharacterMessage(QStringLiteral("Логин"), chars({kNul})),
                 QStringLiteral("Логин содержит символ U+0000, который нельзя сохранить в базе данных. "
                                "Введите текст заново."));
    }

    // A paste into a bound field: refused whole, the field and its control
    // keep their text, and a tooltip says why; storable text goes through.
    void boundFieldRefusesPaste_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("refused");
        QTest::newRow("NUL") << chars({QChar(u'x'), kNul, QChar(u'y')}) << true;
        QTest::newRow("lone high half") << chars({QChar(u'x'), kHigh}) << true;
        QTest::newRow("lone low half") << chars({kLow}) << true;
        QTest::newRow("cyrillic and a complete pair") << (QStringLiteral("ёж") + chars({kHigh, kLow})) << false;
    }
    // The control starts at "ab" and end(false) puts the cursor after it, so an accepted paste
    // appends. A refused paste leaves both the QLineEdit and the bound control at "ab".
    void boundFieldRefusesPaste()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, refused);
        test::ScriptedDialogs dialogs;
        ui::TextEdit control(QStringLiteral("Edit1"), QStringLiteral("ab"));
        QWidget window;
        auto* edit = new QLineEdit(&window);
        ui::qt::bind(edit, control, dialogs);
        window.show();
        // The window must be exposed so that focus and the paste key sequence reach the edit.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        edit->end(false);
        QApplication::clipboard()->setText(pasted);
        // Proves the clipboard really holds the unusual text, so a refusal below comes from the
        // check and not from a clipboard that dropped it.
        QCOMPARE(QApplication::clipboard()->text(), pasted);
        QTest::keySequence(edit, QKeySequence::Paste);
        if (refused) {
            QCOMPARE(control.text(), QStringLiteral("ab"));
            QCOMPARE(edit->text(), QStringLiteral("ab"));
            QVERIFY2(QToolTip::text().contains(QStringLiteral("нельзя сохранить в базе данных")),
                     qPrintable(QToolTip::text()));
        } else {
            QCOMPARE(control.text(), QStringLiteral("ab") + pasted);
        }
        // Hides the tooltip so its text cannot satisfy the check of the next data row.
        QToolTip::hideText();
    }

    // In the login window the refusal is told in the status line.
    void loginViewTellsInTheStatusLine()
    {
        // The scope guard clears ExeFolder on every exit, including a failed QCOMPARE. Locals are
        // destroyed in reverse order, so it runs after the view and form are gone and before the
        // directory is removed.
        QTemporaryDir dir;
        app::ExeFolder = dir.path();
        const auto reset = qScopeGuard([] { app::ExeFolder.clear(); });
        test::ScriptedDialogs dialogs;
        auth::TForm7 form(dialogs);
        auth::LoginWindowView view(form, dialogs);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* login = view.findChild<QLineEdit*>(QStringLiteral("Login_Edit"));
        login->setFocus();
        // "demo" is typed and accepted. The NUL paste that follows is refused whole, so the form
        // model keeps "demo".
        QTest::keyClicks(login, QStringLiteral("demo"));
        QApplication::clipboard()->setText(chars({kNul}));
        QTest::keySequence(login, QKeySequence::Paste);
        QCOMPARE(form.Login_Edit.text(), QStringLiteral("demo"));
        // The refusal text must reach both the form model's label and the QLabel shown on screen.
        QCOMPARE(form.RzLabel1.caption(), ui::refusedCharacterMessage(0));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("RzLabel1"))->text(), ui::refusedCharacterMessage(0));
    }
};

// QTEST_MAIN creates the application object that the clipboard, focus, windows and tooltips need.
QTEST_MAIN(TextInputTest)
#include "test_text_input.moc"
