// Pieces shared by the work windows: the field-bound edit (headless and on a
// line edit) and the one home of the load row's hour fields, total and grid
// columns.

#include "db/connection.h"
#include "db/dataset.h"
#include "db/hour_kinds.h"
#include "load/distribution_window.h"
#include "load/load_row.h"
#include "db/db_error.h"
#include "support/demo_fixture.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"
#include "support/scripted_dialogs.h"
#include "ui/field_edit.h"
#include "ui/qt/bind_field.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace mivo;

// Tests the listener handles, the field-bound edit alone and bound to a `QLineEdit`, and the hour
// columns and total of a load row. Each test runs against a fresh SQLite file.
class SharedPiecesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of this test's database file inside `m_dir`; `init` changes it before each test.
    QString m_file;
    // Connection opened by `init` over `m_file` and dropped by `cleanup`.
    std::unique_ptr<db::Connection> m_con;

    // Builds a dataset over `streams_t` with fields `id` and `name`, left closed so callers can
    // attach listeners or edits first.
    std::unique_ptr<db::Dataset> streams()
    {
        auto ds = std::make_unique<db::Dataset>(QStringLiteral("ADOQ_t"), m_con.get());
        ds->setFields({db::FieldDef::data(QStringLiteral("id"), db::FieldType::AutoInc),
                       db::FieldDef::data(QStringLiteral("name"), db::FieldType::WideString, 40)});
        ds->setSql(QStringLiteral("SELECT id, name FROM streams_t ORDER BY id"));
        // Names the table and key that posted changes go to; `fieldEditWritesIntoTheRow` reads its
        // post back from `streams_t` by `id`.
        ds->setUpdateTable(QStringLiteral("streams_t"), QStringLiteral("id"));
        return ds;
    }

private slots:
    // A static counter gives each test its own file (s1, s2, …), so no changes carry over from one
    // test to the next. Two streams are inserted: id 1 named, id 2 with a NULL name.
    void init()
    {
        static int n = 0;
        m_file = m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++n));
        test::runSqlScript(m_file,
                           QStringLiteral("CREATE TABLE streams_t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
                                          "INSERT INTO streams_t (name) VALUES ('Леч1, 3-курс');"
                                          "INSERT INTO streams_t (name) VALUES (NULL);"));
        m_con = std::make_unique<db::Connection>();
        // The lambda captures this copy of the path by value, so it keeps the path even after a
        // later `init` changes `m_file`.
        const QString file = m_file;
        // The factory ignores its parameters, so every backend opens this test's file.
        m_con->setBackendFactory(
            [file](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(file); });
        m_con->setConnectionString(QStringLiteral("Data Source=test"));
        m_con->open();
    }
    // Releases the connection before the next `init` makes a new file and connection.
    void cleanup() { m_con.reset(); }

    // --- listeners and their handles -----------------------------------------

    // A listener is called while its handle lives and never after; a moved
    // handle keeps it; a handle that outlives its control does nothing.
    void listenerLivesWithItsHandle()
    {
        // The box lives on the heap so it can be destroyed while `held` is still active, which the
        // end of this test needs.
        auto box = std::make_unique<ui::CheckBox>(QStringLiteral("CheckBox1"));
        int calls = 0;
        Subscription held;
        {
            // Counts each change notification of the box; `setChecked(true)` from unchecked gives
            // the first call.
            Subscription first = box->onChanged([&] { ++calls; });
            box->setChecked(true);
            QCOMPARE(calls, 1);
            held = std::move(first);
            // Moving a handle out of `first` leaves `first` inactive, so leaving this scope
            // removes nothing.
            QVERIFY(!first.active());
        }
        box->setChecked(false); // the moved handle still holds it
        QCOMPARE(calls, 2);
        held.reset();
        box->setChecked(true);
        QCOMPARE(calls, 2);

        // Assigning a new handle to `held` drops the listener it held before, so only the `+10`
        // listener runs: 2 + 10 = 12.
        held = box->onChanged([&] { ++calls; });
        held = box->onChanged([&] { calls += 10; }); // replaces the first
        box->setChecked(false);
        QCOMPARE(calls, 12);
        // The control goes first, then its handle is reset; the reset must not touch the destroyed
        // box.
        box.reset();
        held.reset(); // the control is gone: nothing to remove
        QVERIFY(!held.active());
    }

    // While a notification runs, a listener removed by an earlier one (its
    // window closed, say) is not called any more, a listener may remove
    // itself, and one added meanwhile waits for the next notification.
    void listenersChangedDuringANotification()
    {
        // Each listener of a `Listeners<int>` receives the notified int.
        Listeners<int> listeners;
        QStringList calls;
        Subscription second, late, self;
        // `first` removes `second` and adds `late`. The `late.active()` guard keeps the second
        // notification from adding `late` again.
        const Subscription first = listeners.add([&](int n) {
            calls << QStringLiteral("first %1").arg(n);
            second.reset();
            if (!late.active())
                late = listeners.add([&](int m) { calls << QStringLiteral("late %1").arg(m); });
        });
        second = listeners.add([&](int n) { calls << QStringLiteral("second %1").arg(n); });
        self = listeners.add([&](int n) {
            self.reset();
            calls << QStringLiteral("self %1").arg(n);
        });
        // Trace of notify(1): `first` runs, removes `second` (so it is skipped), and adds `late`
        // (it waits). Then `self` runs and removes itself. Trace of notify(2): `first` runs, then
        // `late`.
        listeners.notify(1);
        QCOMPARE(calls, (QStringList {QStringLiteral("first 1"), QStringLiteral("self 1")}));
        calls.clear();
        listeners.notify(2);
        QCOMPARE(calls, (QStringList {QStringLiteral("first 2"), QStringLiteral("late 2")}));

        // The only listener removing itself.
        Listeners<> single;
        int runs = 0;
        // `once` resets its own handle from inside its call, while `single` is notifying.
        Subscription once = single.add([&] {
            once.reset();
            ++runs;
        });
        single.notify();
        single.notify();
        QCOMPARE(runs, 1);
        // Once its only listener has removed itself, the list reports empty.
        QVERIFY(single.empty());
    }

    // A dataset tells its views first, then its other listeners, each in the
    // order added, whatever the order of adding.
    void datasetTellsViewsFirst()
    {
        // The dataset is not opened until all three listeners are in place, so each of them sees
        // `Opened`.
        auto ds = streams();
        QStringList order;
        const Subscription logic = ds->addListener([&](const db::DatasetEvent& e) {
            if (e.kind == db::DatasetEvent::Kind::Opened)
                order << QStringLiteral("logic");
        });
        // The trailing `true` registers the listener as a view.
        const Subscription view1 = ds->addListener(
            [&](const db::DatasetEvent& e) {
                if (e.kind == db::DatasetEvent::Kind::Opened)
                    order << QStringLiteral("view1");
            },
            true);
        const Subscription view2 = ds->addListener(
            [&](const db::DatasetEvent& e) {
                if (e.kind == db::DatasetEvent::Kind::Opened)
                    order << QStringLiteral("view2");
            },
            true);
        // `logic` was added first, yet both views hear `Opened` before it, in the order they were
        // added.
        ds->open();
        QCOMPARE(order, (QStringList {QStringLiteral("view1"), QStringLiteral("view2"), QStringLiteral("logic")}));
    }

    // --- the field-bound edit --------------------------------------------------

    void fieldEditFollowsTheCurrentRow()
    {
        // The edit is made over a closed dataset: its text is empty, it is not editable, and
        // `setText` is refused.
        auto ds = streams();
        ui::FieldEdit edit(QStringLiteral("RzEdit1"), ds.get(), QStringLiteral("name"));
        int changes = 0;
        const Subscription counting = edit.onChanged([&] { ++changes; });
        QCOMPARE(edit.text(), QString());
        QVERIFY(!edit.editable());
        QVERIFY(!edit.setText(QStringLiteral("x"))); // nothing to write to

        ds->open();
        // Opening lands on row 0, the named stream inserted by `init`.
        QCOMPARE(edit.text(), QStringLiteral("Леч1, 3-курс"));
        QVERIFY(edit.editable());
        // Row 1 is the stream inserted with a NULL name.
        ds->moveTo(1);
        QCOMPARE(edit.text(), QString()); // NULL shows nothing
        ds->moveTo(0);
        ds->setValue(QStringLiteral("name"), QStringLiteral("Леч2"));
        QCOMPARE(edit.text(), QStringLiteral("Леч2")); // a change by the logic shows
        // `cancel` drops the unposted `setValue`, and the edit shows the stored name again.
        ds->cancel();
        QCOMPARE(edit.text(), QStringLiteral("Леч1, 3-курс"));
        ds->close();
        QCOMPARE(edit.text(), QString());
        QVERIFY(!edit.editable());
        // The exact number is left open; open, two moves, setValue, cancel and close each changed
        // the shown text or editability.
        QVERIFY(changes >= 5);
    }

    void fieldEditWritesIntoTheRow()
    {
        auto ds = streams();
        ds->open();
        ui::FieldEdit edit(QStringLiteral("RzEdit1"), ds.get(), QStringLiteral("name"));
        // `setText` succeeding puts the dataset into Edit; nothing reaches the file until `post`.
        QVERIFY(edit.setText(QStringLiteral("Педиатрия, 2-курс")));
        QCOMPARE(ds->state(), db::Dataset::State::Edit);
        ds->post();
        QCOMPARE(test::probe(m_file, QStringLiteral("SELECT name FROM streams_t WHERE id = 1")).toString(),
                 QStringLiteral("Педиатрия, 2-курс"));

        // Emptied: NULL, not an empty text.
        QVERIFY(edit.setText(QString()));
        // Posting the emptied text; the probe below expects NULL in the database.
        ds->post();
        QVERIFY(test::probe(m_file, QStringLiteral("SELECT name IS NULL FROM streams_t WHERE id = 1")).toBool());

        // Read-only: refused, nothing written.
        edit.setReadOnly(true);
        // Read-only makes the edit report not editable, even though the dataset is open.
        QVERIFY(!edit.editable());
        QVERIFY(!edit.setText(QStringLiteral("x")));
        // The dataset was posted just before, so Browse shows that the refused `setText` started
        // no edit.
        QCOMPARE(ds->state(), db::Dataset::State::Browse);
    }

    void lineEditOverAFieldEdit()
    {
        auto ds = streams();
        ds->open();
        ui::FieldEdit edit(QStringLiteral("RzEdit1"), ds.get(), QStringLiteral("name"));
        // Collects any message the bound line edit would show; the test ends by expecting none.
        test::ScriptedDialogs dialogs;
        QLineEdit line;
        // `bind` gives the line edit the object name, text and read-only state of `edit`; the
        // checks below and after `close` show these follow the edit.
        ui::qt::bind(&line, edit, dialogs);
        int exits = 0;
        // `onExit` fires when the user leaves the field; Return counts once here.
        edit.onExit = [&] { ++exits; };
        QCOMPARE(line.objectName(), QStringLiteral("RzEdit1"));
        QCOMPARE(line.text(), QStringLiteral("Леч1, 3-курс"));
        QVERIFY(!line.isReadOnly());

        line.show();
        line.setFocus();
        line.selectAll();
        line.insert(QStringLiteral("Хирургия")); // as typed (replaces the selection)
        QCOMPARE(ds->state(), db::Dataset::State::Browse); // nothing written while typing
        // Return hands the typed text to the row; the dataset's `name` then reads "Хирургия".
        QTest::keyClick(&line, Qt::Key_Return);
        QCOMPARE(ds->asString(QStringLiteral("name")), QStringLiteral("Хирургия"));
        QCOMPARE(exits, 1);

        ds->moveTo(1); // the pending edit is posted; the field follows the row
        QCOMPARE(line.text(), QString());
        ds->close();
        // Closing the dataset makes the bound line edit read-only.
        QVERIFY(line.isReadOnly());
        QVERIFY(dialogs.messages.isEmpty());
    }

    // --- the load row's hours ------------------------------------------------------

    void hourColumnsAreHourFields()
    {
        // Every summed column of both grids is one of the 29 hour fields or
        // the total; the columns after the total are the same in both grids.
        const auto shared = load::hourGridColumns(QStringLiteral("Прием зачет/экзамен"));
        // `hourGridColumns` gives 29 columns; the title it receives is used for column 4.
        QCOMPARE(int(shared.size()), 29);
        int summed = 0;
        for (const ui::GridColumn& c : shared) {
            // Only columns with a Sum footer are checked; other columns may hold any field.
            if (c.footer != ui::FooterKind::Sum)
                continue;
            ++summed;
            // `f` is used both to compare with `HourKind::field` and as the failure message naming
            // the column.
            const QByteArray f = c.field.toLatin1();
            QVERIFY2(c.field == QLatin1String("vsegoChasov")
                         || std::any_of(db::hourKinds().begin(), db::hourKinds().end(),
                                        [&](const db::HourKind& h) { return f == h.field; }),
                     f.constData());
        }
        // 24 of the 29 columns carry a Sum footer.
        QCOMPARE(summed, 24);
        QCOMPARE(shared[4].title, QStringLiteral("Прием зачет/экзамен"));
        // The total is column 23. Columns 24 to 28 follow it, and the last of these is edited by a
        // button.
        QCOMPARE(shared[23].field, QStringLiteral("vsegoChasov"));
        QCOMPARE(shared[28].editor, ui::CellEditor::Button);

        // The distribution grid has one extra leading column, `tfio`, so its column i+1 carries
        // shared column i's field. Its column 5 has its own title, "Прием зачета".
        const auto distribution = load::distributionColumns();
        QCOMPARE(distribution.size(), shared.size() + 1);
        QCOMPARE(distribution[0].field, QStringLiteral("tfio"));
        QCOMPARE(distribution[5].title, QStringLiteral("Прием зачета"));
        for (size_t i = 0; i < shared.size(); ++i)
            QCOMPARE(distribution[i + 1].field, shared[i].field);
    }

    void totalOfTheHours()
    {
        // One total for both rows: the 29 fields, NULL as 0, never empty.
        test::runSqlScript(m_file,
                           QStringLiteral("CREATE TABLE rows_t (id INTEGER PRIMARY KEY);"
                                          "INSERT INTO rows_t VALUES (1);"));
        // The column names of `rows_t` come from each hour kind's `name()`, so the table matches
        // the fields the total sums.
        QStringList columns;
        for (const db::HourKind& h : db::hourKinds())
            columns << h.name();
        // The names are joined into one ALTER per column, e.g. "ALTER TABLE rows_t ADD COLUMN a
        // REAL; ALTER TABLE rows_t ADD COLUMN b REAL;".
        test::runSqlScript(m_file,
                           QStringLiteral("ALTER TABLE rows_t ADD COLUMN ")
                               + columns.join(QStringLiteral(" REAL; ALTER TABLE rows_t ADD COLUMN "))
                               + QStringLiteral(" REAL;"));
        // Only three hour fields get values; the others stay NULL and count as 0: 1.5 + 2 + 0.25 =
        // 3.75.
        test::runSqlScript(m_file,
                           QStringLiteral("UPDATE rows_t SET n_lk = 1.5, rec_ruk_kontrrab = 2, gr_kons = 0.25;"));
        db::Dataset ds(QStringLiteral("ADOQ_rows"), m_con.get());
        std::vector<db::FieldDef> fields {db::FieldDef::data(QStringLiteral("id"), db::FieldType::Integer)};
        for (const QString& c : columns)
            fields.push_back(db::FieldDef::data(c, db::FieldType::Float));
        // `vsegoChasov` is a calculated field with no column in `rows_t`; `installHoursTotal`
        // supplies its value.
        fields.push_back(db::FieldDef::calculated(QStringLiteral("vsegoChasov"), db::FieldType::Float));
        ds.setFields(fields);
        // The total is installed before `open`, so the first row already reads 3.75.
        db::installHoursTotal(ds);
        ds.setSql(QStringLiteral("SELECT * FROM rows_t"));
        ds.open();
        QCOMPARE(ds.asFloat(QStringLiteral("vsegoChasov")), 3.75);
        // An unposted change already moves the total: 3.75 + 10 = 13.75. `cancel` then drops the
        // change.
        ds.setValue(QStringLiteral("online"), 10.0);
        QCOMPARE(ds.asFloat(QStringLiteral("vsegoChasov")), 13.75);
        ds.cancel();

        // This dataset has only `n_lk` and no `vsegoChasov` field, and `installHoursTotal` throws
        // `DbError` on it.
        db::Dataset broken(QStringLiteral("ADOQ_broken"), m_con.get());
        broken.setFields({db::FieldDef::data(QStringLiteral("n_lk"), db::FieldType::Float)});
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::installHoursTotal(broken));
    }
};

// Runs each private slot in turn, with `init` before and `cleanup` after each one.
QTEST_MAIN(SharedPiecesTest)
#include "test_shared_pieces.moc"
