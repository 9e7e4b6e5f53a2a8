// The lookup selector's rules, on which every cascade depends.

#include "db/connection.h"
#include "db/dataset.h"
#include "db/db_error.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"
#include "support/scripted_dialogs.h"
#include "ui/lookup_selector.h"
#include "ui/qt/bind.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace mivo;

namespace {

struct Fixture {
    QTemporaryDir dir;
    db::Connection connection;
    db::Dataset list {QStringLiteral("ADOQ_group"), &connection};
    ui::LookupSelector selector {QStringLiteral("DBLookupComboboxEh7"), &list, QStringLiteral("id_group"),
                                 QStringLiteral("p20")};
    QStringList steps; // value seen by each change step (rule 5)

    Fixture()
    {
        const QString file = dir.filePath(QStringLiteral("s.sqlite"));
        test::createSchemaDatabase(file);
        test::runSqlScript(file,
                           QStringLiteral("INSERT INTO [group] VALUES (1, 'Л-101', 1, 1);"
                                          "INSERT INTO [group] VALUES (2, 'Л-102', 2, 1);"
                                          "INSERT INTO [group] VALUES (3, 'П-201', 3, 2);"));
        connection.setBackendFactory(
            [file](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(file); });
        connection.setConnectionString(QStringLiteral("Data Source=x"));
        connection.open();
        list.setFields({db::FieldDef::data(QStringLiteral("id_group"), db::FieldType::Integer),
                        db::FieldDef::data(QStringLiteral("p20"), db::FieldType::String, 20)});
        selector.onChange = [this] {
            steps << (selector.isEmpty() ? QStringLiteral("-") : selector.value().toString()) + QLatin1Char(':')
                    + selector.text();
        };
    }
    void load(const QString& where)
    {
        list.close();
        list.setSql(QStringLiteral("SELECT id_group, p20 FROM [group] WHERE ") + where
                    + QStringLiteral(" ORDER BY id_group"));
        list.open();
    }
};

// The selector on screen: a combo box bound to it, shown (offscreen).
struct OnScreen : Fixture {
    test::ScriptedDialogs dialogs;
    QWidget window;
    QComboBox* combo = new QComboBox(&window);

    OnScreen()
    {
        ui::qt::bind(combo, selector, dialogs);
        window.resize(300, 80);
        combo->setGeometry(10, 10, 200, 26);
        window.show();
    }
    // Lets the queued drop-down run.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    bool popupShown() const { return combo->view()->isVisible(); }
};

} // namespace

class LookupSelectorTest : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty()
    {
        Fixture f;
        QVERIFY(f.selector.isEmpty());
        QCOMPARE(f.selector.text(), QString());
        QVERIFY_THROWS_EXCEPTION(db::ConversionError, f.selector.key());
    }

    // Each case: a list loaded (or not), then operations; the change steps
    // that ran with the value and text each saw, and the final state.
    void rules_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("currentRow");
        // ops: load:<where>  close  set:<key>  clear  pick:<key>  offer
        QTest::newRow("pick runs step") << QStringLiteral("load:1=1 pick:2") << QStringList {QStringLiteral("2:Л-102")}
                                        << QStringLiteral("Л-102") << 1;
        QTest::newRow("same value runs nothing")
            << QStringLiteral("load:1=1 set:2 set:2") << QStringList {QStringLiteral("2:Л-102")}
            << QStringLiteral("Л-102") << 1;
        QTest::newRow("set while closed runs nothing") << QStringLiteral("set:2") << QStringList {} << QString() << -1;
        QTest::newRow("opened holding the kept value")
            << QStringLiteral("set:2 load:1=1") << QStringList {QStringLiteral("2:Л-102")} << QStringLiteral("Л-102")
            << 1;
        QTest::newRow("closed while showing: text empties, value stays")
            << QStringLiteral("load:1=1 set:3 close") << QStringList {QStringLiteral("3:П-201"), QStringLiteral("3:")}
            << QString() << -1;
        QTest::newRow("reopened without the kept value: first row current, no step")
            << QStringLiteral("load:1=1 set:3 close load:id_group<3")
            << QStringList {QStringLiteral("3:П-201"), QStringLiteral("3:")} << QString() << 0;
        QTest::newRow("reopened with the kept value: step again")
            << QStringLiteral("load:1=1 set:3 load:id_group>1")
            << QStringList {QStringLiteral("3:П-201"), QStringLiteral("3:"), QStringLiteral("3:П-201")}
            << QStringLiteral("П-201") << 1;
        QTest::newRow("emptied while open")
            << QStringLiteral("load:1=1 set:1 clear") << QStringList {QStringLiteral("1:Л-101"), QStringLiteral("-:")}
            << QString() << 0;
        QTest::newRow("closing while showing nothing runs nothing")
            << QStringLiteral("load:id_group<3 set:3 close") << QStringList {QStringLiteral("3:")} << QString() << -1;
        QTest::newRow("offer one row sets it")
            << QStringLiteral("load:id_group=2 offer") << QStringList {QStringLiteral("2:Л-102")}
            << QStringLiteral("Л-102") << 0;
        QTest::newRow("offer one row already held runs nothing")
            << QStringLiteral("set:2 load:id_group=2 offer") << QStringList {QStringLiteral("2:Л-102")}
            << QStringLiteral("Л-102") << 0;
        QTest::newRow("offer several rows drops down")
            << QStringLiteral("load:1=1 offer") << QStringList {} << QString() << 0;
        QTest::newRow("offer no row") << QStringLiteral("load:1=0 offer") << QStringList {} << QString() << -1;
    }
    void rules()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(int, currentRow);
        Fixture f;
        for (const QString& op : script.split(QLatin1Char(' '))) {
            const QString arg = op.section(QLatin1Char(':'), 1);
            if (op.startsWith(QLatin1String("load:")))
                f.load(arg);
            else if (op == QLatin1String("close"))
                f.list.close();
            else if (op.startsWith(QLatin1String("set:")))
                f.selector.setValue(arg.toInt());
            else if (op.startsWith(QLatin1String("pick:")))
                f.selector.pick(arg.toInt());
            else if (op == QLatin1String("clear"))
                f.selector.clear();
            else if (op == QLatin1String("offer"))
                f.selector.offer();
        }
        QCOMPARE(f.steps, steps);
        QCOMPARE(f.selector.text(), text);
        QCOMPARE(f.list.currentRow(), currentRow);
    }

    void offerRequestsDropDownAndFocus()
    {
        Fixture f;
        int drops = 0, focus = 0;
        f.selector.onDropDown = [&] { ++drops; };
        f.selector.onFocus = [&] { ++focus; };
        f.load(QStringLiteral("1=1"));
        f.selector.offer();
        QCOMPARE(drops, 1);
        QCOMPARE(focus, 0);
        f.load(QStringLiteral("id_group=3"));
        f.selector.offer();
        QCOMPARE(drops, 1);
        QCOMPARE(focus, 1);
        QCOMPARE(f.selector.key(), 3);
    }

    // Following the chosen row never writes the list: with an edit of the
    // list in progress nothing is posted, the edited row stays current and
    // the selector still shows and steps; once the edit is over the cursor
    // follows again.
    void choosingNeverPostsTheList()
    {
        Fixture f;
        f.list.setUpdateTable(QStringLiteral("group"), QStringLiteral("id_group"));
        f.load(QStringLiteral("1=1"));
        f.list.setValue(QStringLiteral("p20"), QStringLiteral("Л-101а"));
        int sent = 0;
        const Subscription counting = f.connection.addObserver([&sent](const db::StatementRecord&) { ++sent; });
        f.selector.pick(3);
        QCOMPARE(sent, 0);
        QVERIFY(f.list.hasPendingChange());
        QCOMPARE(f.list.currentRow(), 0);
        QCOMPARE(f.selector.text(), QStringLiteral("П-201"));
        QCOMPARE(f.steps, QStringList {QStringLiteral("3:П-201")});

        f.list.cancel();
        f.selector.pick(2);
        QCOMPARE(f.list.currentRow(), 1);
        QCOMPARE(f.list.asString(QStringLiteral("p20")), QStringLiteral("Л-102"));
        QCOMPARE(sent, 0);
    }

    // Rule 6: a step that reloads another selector's list runs that
    // selector's step to its end first; a failure there stops the caller.
    void nestedStepsRunSynchronouslyAndStopOnError()
    {
        Fixture f;
        db::Dataset other(QStringLiteral("ADOQ_other"), &f.connection);
        other.setFields(f.list.fields());
        ui::LookupSelector second(QStringLiteral("second"), &other, QStringLiteral("id_group"), QStringLiteral("p20"));
        QStringList order;
        second.onChange = [&] {
            order << QStringLiteral("second");
            if (second.isEmpty())
                return;
            throw db::DbError(QStringLiteral("refused"));
        };
        f.selector.onChange = [&] {
            order << QStringLiteral("first:begin");
            other.close();
            other.setSql(QStringLiteral("SELECT id_group, p20 FROM [group]"));
            other.open(); // second holds 1: its step runs and fails
            order << QStringLiteral("first:end");
        };
        second.setValue(1);
        f.load(QStringLiteral("1=1"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, f.selector.pick(2));
        QCOMPARE(order, (QStringList {QStringLiteral("first:begin"), QStringLiteral("second")}));
    }
    // A list offered to the user opens with its first entry highlighted
    // (nothing is chosen yet); Enter picks what is highlighted, Down and Up
    // move the highlight; Escape closes the list and chooses nothing.
    void offeredListOpensOnItsFirstEntry_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("Enter") << QList<int> {Qt::Key_Return} << QVariant(1) << QStringLiteral("Л-101");
        QTest::newRow("Down, Enter") << QList<int> {Qt::Key_Down, Qt::Key_Return} << QVariant(2)
                                     << QStringLiteral("Л-102");
        QTest::newRow("Down, Down, Enter")
            << QList<int> {Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << QVariant(3) << QStringLiteral("П-201");
        QTest::newRow("Down, Up, Enter") << QList<int> {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << QVariant(1)
                                         << QStringLiteral("Л-101");
        QTest::newRow("Escape") << QList<int> {Qt::Key_Escape} << QVariant() << QString();
    }
    void offeredListOpensOnItsFirstEntry()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        OnScreen s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        s.load(QStringLiteral("1=1"));
        QCOMPARE(s.combo->count(), 3);
        s.selector.offer();
        s.settle();
        QVERIFY(s.popupShown());
        QAbstractItemView* view = s.combo->view();
        QCOMPARE(view->currentIndex().row(), 0);
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
        for (int key : keys)
            QTest::keyClick(view, Qt::Key(key));
        QTRY_VERIFY(!s.popupShown());
        QCOMPARE(s.selector.value(), value);
        QCOMPARE(s.selector.text(), text);
        QCOMPARE(s.combo->currentText(), text);
        QCOMPARE(s.steps.size(), value.isNull() ? 0 : 1);
    }

    // The one rule by which a list opens by itself: offered with two or
    // more rows it opens, but only while nothing is chosen in it once the
    // step is over; with one row it is chosen and takes the focus, and
    // nothing opens; with none nothing happens.
    void listsOpenByThemselvesByOneRule()
    {
        {
            OnScreen s;
            QVERIFY(QTest::qWaitForWindowExposed(&s.window));
            s.load(QStringLiteral("id_group=2"));
            s.selector.offer();
            s.settle();
            QVERIFY(!s.popupShown());
            QCOMPARE(s.selector.value(), QVariant(2));
            QCOMPARE(s.combo->currentText(), QStringLiteral("Л-102"));
            QTRY_VERIFY(s.combo->hasFocus());
        }
        {
            OnScreen s;
            QVERIFY(QTest::qWaitForWindowExposed(&s.window));
            s.load(QStringLiteral("1=0"));
            s.selector.offer();
            s.settle();
            QVERIFY(!s.popupShown());
            QVERIFY(s.selector.isEmpty());
        }
        {
            // Offered, then chosen later in the same step (a cascade run in
            // one go): the list stays closed.
            OnScreen s;
            QVERIFY(QTest::qWaitForWindowExposed(&s.window));
            s.load(QStringLiteral("1=1"));
            s.selector.offer();
            s.selector.setValue(2);
            s.settle();
            QVERIFY(!s.popupShown());
            QCOMPARE(s.combo->currentText(), QStringLiteral("Л-102"));
        }
    }
};

QTEST_MAIN(LookupSelectorTest)
#include "test_lookup_selector.moc"
