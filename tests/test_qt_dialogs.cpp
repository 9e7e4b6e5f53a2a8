// The Qt Dialogs port hands a report address to the system's opener exactly
// as the program built it, and refuses, with a message, one that cannot be
// handed over unchanged. The opener here is a stand-in script found first
// on PATH, which writes down the arguments it was given.

#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace mivo;

namespace {

// Catches what would go to a real browser through QDesktopServices, so no
// test ever starts one.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList caught;
public slots:
    void open(const QUrl& url) { caught << QString::fromUtf8(url.toEncoded()); }
};

} // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_bin;
    QByteArray m_oldPath;
    UrlCatcher m_catcher;

    QString openedFile() const { return m_bin.filePath(QStringLiteral("opened")); }

private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("the stand-in opener is a POSIX shell script; Windows hands the address to the shell's \"open\"");
#endif
        QVERIFY(m_bin.isValid());
        // Every argument, each followed by a NUL byte, written at once.
        const QByteArray script
            = "#!/bin/sh\n"
              "out=\"$(dirname \"$0\")/opened\"\n"
              ": > \"$out.part\"\n"
              "for a in \"$@\"; do printf '%s' \"$a\" >> \"$out.part\"; printf '\\000' >> \"$out.part\"; done\n"
              "mv \"$out.part\" \"$out\"\n";
        for (const char* name : {"xdg-open", "open"}) {
            QFile f(m_bin.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(script);
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_oldPath);
        for (const char* scheme : {"", "http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_catcher, "open");
    }

    void cleanupTestCase()
    {
        for (const char* scheme : {"", "http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        if (!m_oldPath.isNull())
            qputenv("PATH", m_oldPath);
    }

    void init()
    {
        QFile::remove(openedFile());
        m_catcher.caught.clear();
    }

    // A wait lasts its time in full while the rest of the program goes on (a
    // timer due during the wait fires in it); no time, no wait.
    void waitLastsItsTimeAndKeepsTimersGoing()
    {
        ui::qt::QtDialogs dialogs;
        bool fired = false;
        QTimer::singleShot(20, [&fired] { fired = true; });
        QElapsedTimer clock;
        clock.start();
        dialogs.wait(200);
        const qint64 waited = clock.elapsed();
        QVERIFY2(waited >= 195, qPrintable(QString::number(waited)));
        QVERIFY(fired);

        clock.restart();
        dialogs.wait(0);
        QVERIFY2(clock.elapsed() < 50, qPrintable(QString::number(clock.elapsed())));
    }

    void addressGoesUnchanged_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("teacher's load report")
            << QStringLiteral("http://reports.vuz.local/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fpps_1_1"
                              "&rs:Command=Render&teacher=5&year=12&kaf=3");
        QTest::newRow("empty base address")
            << QStringLiteral("/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2fnew_educ_sh_kaf&rs:Command=Render"
                              "&id_kafedra=4");
        QTest::newRow("base address ending in a slash") << QStringLiteral("http://srv//QOR7.html");
        QTest::newRow("blank and Cyrillic in the base address")
            << QStringLiteral("http://отчёты.вуз/Report Server/Pages/ReportViewer.aspx?%2fVUZ%2fMIVO_kafedra_plan");
        QTest::newRow("shell characters stay characters")
            << QStringLiteral("http://srv/x?a='$(touch pwned)'&b=`id`;c=\"q\"|d");
    }
    void addressGoesUnchanged()
    {
        QFETCH(QString, url);
        ui::qt::QtDialogs dialogs;
        QVERIFY(dialogs.openUrl(url));
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(openedFile()),
                                  qPrintable(QStringLiteral("the opener was not started; handed on instead: ")
                                             + m_catcher.caught.join(QLatin1Char(' '))),
                                  10000);
        QFile f(openedFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Exactly one argument, byte for byte the address.
        QCOMPARE(f.readAll(), url.toUtf8() + QByteArray(1, '\0'));
        QVERIFY(!QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    }

    // An address that cannot reach the browser unchanged is not opened in
    // a changed form: the user is told.
    void addressThatCannotGoUnchanged_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("NUL") << (QStringLiteral("http://srv/a") + QChar(u'\0') + QStringLiteral("b"));
        QTest::newRow("half of a surrogate pair") << (QStringLiteral("http://srv/a") + QChar(char16_t(0xD800)));
    }
    void addressThatCannotGoUnchanged()
    {
        QFETCH(QString, url);
        ui::qt::QtDialogs dialogs;
        QString shown;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        // Never hang: whatever is on screen goes after 10 s.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(10000);
        QVERIFY(!dialogs.openUrl(url));
        guard.stop();
        QVERIFY2(
            shown.startsWith(QStringLiteral("Адрес нельзя передать браузеру без изменений, поэтому он не открыт.")),
            qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("http://srv/a")));
        QTest::qWait(300);
        QVERIFY(!QFile::exists(openedFile()));
        QCOMPARE(m_catcher.caught, QStringList());
    }

    // No opener to start (none installed, or not executable): the caller
    // hears so, and the user is told, with the address as text to select
    // and copy, exactly as built.
    void noBrowserIsTold_data()
    {
        QTest::addColumn<bool>("present"); // an opener file that cannot run
        QTest::newRow("no opener") << false;
        QTest::newRow("opener not executable") << true;
    }
    void noBrowserIsTold()
    {
        QFETCH(bool, present);
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        if (present) {
            QFile f(empty.filePath(QStringLiteral("xdg-open")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        const QString url = QStringLiteral("http://reports.vuz.local/ReportServer/Pages/ReportViewer.aspx?%2fVUZ%2f"
                                           "pps_1_1&rs:Command=Render&teacher=5&year=12&kaf=3");
        QString shown;
        QString name;
        Qt::TextInteractionFlags flags;
        QTimer::singleShot(0, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                name = box->objectName();
                flags = box->textInteractionFlags();
                box->accept();
            }
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(10000);
        ui::qt::QtDialogs dialogs;
        const bool opened = dialogs.openUrl(url);
        guard.stop();
        qputenv("PATH", path);
        QVERIFY(!opened);
        QCOMPARE(name, QStringLiteral("urlNotOpened"));
        QVERIFY2(shown.startsWith(QStringLiteral("Не удалось запустить браузер")), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("\n\n") + url), qPrintable(shown));
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
        QVERIFY(flags.testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(m_catcher.caught, QStringList());
    }
};

QTEST_MAIN(QtDialogsTest)
#include "test_qt_dialogs.moc"
