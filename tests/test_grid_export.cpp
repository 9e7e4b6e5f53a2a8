// Export of a grid to an Excel workbook: the file written and read back
// with openpyxl (titles, numbers as numbers, SUM formulas in the footer,
// the title block, the frozen title row and the autofilter), the workbook
// moved into place under any name (an existing file replaced only on
// success, nothing left behind), a file that cannot be written, the grid's
// menu and Ctrl+E in the columns' order on screen, and the title block the
// windows supply.

#include "common/globals.h"
#include "db/connection.h"
#include "db/data_module.h"
#include "db/dataset.h"
#include "load/distribution_window.h"
#include "support/distribution_fixture.h"
#include "support/plain_sqlite_backend.h"
#include "support/schema_fixture.h"
#include "support/scripted_dialogs.h"
#include "ui/grid.h"
#include "ui/grid_export.h"
#include "ui/qt/data_grid.h"

#include "demo/demo_facts.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace mivo;

namespace {

// Two load rows of entry 5, group 7; teacher 99 is not in the list.
const char* const kRows
    = "INSERT INTO t_fio VALUES (1, 'Иванова Мария Петровна', 'Иванова М.П.');"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_pr, plan_fakt, Vedomost, id_ebe_var)"
      "  VALUES (10, 5, 1, 7, 36, 1.5, 0, 1, 2);"
      "INSERT INTO MIVO (id_mivo, id_educ_sh, id_teacher, id_group, n_lk, n_lb, plan_fakt, Vedomost, id_ebe_var)"
      "  VALUES (11, 5, 99, 7, NULL, 4.25, 0, 0, 2);";

class Fixture {
public:
    Fixture()
    {
        file = dir.filePath(QStringLiteral("export.sqlite"));
        test::createSchemaDatabase(file);
        test::runSqlScript(file, QString::fromUtf8(kRows));
        dm = std::make_unique<db::TDM>();
        const QString path = file;
        dm->ADOCon.setBackendFactory(
            [path](const db::ConnectionParams&, const QString&) { return test::makePlainSqliteBackend(path); });
        dm->ADOCon.setConnectionString(QStringLiteral("Data Source=test"));
        dm->ADOCon.open();
        dm->ADOQ_t_fio.setSql(QStringLiteral("SELECT id_teacher, t_fio FROM t_fio"));
        dm->ADOQ_t_fio.open();
        grid = std::make_unique<ui::Grid>(QStringLiteral("DBGridEh1"), &dm->ADOQ_MIVO);
        // Name, lectures, laboratory, practicals, sheet mark; the rest hidden.
        grid->columns = load::distributionColumns();
        for (ui::GridColumn& c : grid->columns)
            c.visible = c.field == QLatin1String("tfio") || c.field == QLatin1String("n_lk")
                || c.field == QLatin1String("n_lb") || c.field == QLatin1String("n_pr")
                || c.field == QLatin1String("Vedomost");
        grid->exportTitle = [] {
            return ui::exportTitleLines(QStringLiteral("Расчет распределение нагрузки"),
                                        {{QStringLiteral("Кафедра"), QStringLiteral("Кафедра внутренних болезней")},
                                         {QStringLiteral("Семестр"), QString()},
                                         {QStringLiteral("Группа"), QStringLiteral("М-301")}});
        };
        dm->ADOQ_MIVO.setSql(QStringLiteral("Select * From mivo Where id_educ_sh=5 AND id_group =7 ORDER BY id_mivo"));
        dm->ADOQ_MIVO.open();
    }
    ~Fixture()
    {
        grid.reset();
        dm.reset();
    }
    int col(const char* field) const { return grid->columnOfField(QString::fromLatin1(field)); }
    QString xlsx() const { return dir.filePath(QStringLiteral("export.xlsx")); }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<db::TDM> dm;
    std::unique_ptr<ui::Grid> grid;
};

// Reads a workbook back with openpyxl: every cell of its only sheet as
// written (formulas as their text), with its type and number format, the
// frozen cell and the autofilter's range.
const char* const kReader = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for c in row:
        if c.value is not None:
            cells[c.coordinate] = {"value": c.value if not hasattr(c.value, "isoformat") else c.value.isoformat(),
                                   "type": c.data_type, "format": c.number_format}
print(json.dumps({"sheets": book.sheetnames, "freeze": sheet.freeze_panes, "filter": sheet.auto_filter.ref,
                  "cells": cells}, ensure_ascii=False))
)";

// Debian's python3 first: python3-openpyxl installs into it, not into
// another python3 that may come first on the PATH.
QString python()
{
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// The workbook as openpyxl reads it; fails the test when python3 or
// openpyxl is missing.
QJsonObject readBack(const QString& xlsx)
{
    const QString interpreter = python();
    if (interpreter.isEmpty()) {
        QTest::qFail("python3 is not installed: the export is read back with python3 and openpyxl "
                     "(apt-get install python3-openpyxl; ./dev.sh test installs it)",
                     __FILE__, __LINE__);
        return {};
    }
    QProcess p;
    p.start(interpreter, {QStringLiteral("-c"), QString::fromUtf8(kReader), xlsx});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QByteArray why = "reading the workbook back with " + interpreter.toUtf8()
            + " failed (is python3-openpyxl installed? ./dev.sh test installs it): " + p.readAllStandardError();
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

class GridExportTest : public QObject {
    Q_OBJECT

private slots:
    // The whole file: the title block, the column titles in the order
    // given, the rows with numbers as numbers, the footer with formulas.
    void writtenAndReadBack()
    {
        Fixture f;
        test::ScriptedDialogs dialogs;
        dialogs.saveAnswers << f.xlsx();
        // On screen: practicals moved before the name; the laboratory column
        // hidden meanwhile by the user's configuration.
        f.grid->columns[size_t(f.col("n_lb"))].visible = false;
        const std::vector<int> order {f.col("n_pr"), f.col("tfio"),     f.col("n_lk"),
                                      f.col("n_lb"), f.col("Vedomost"), ui::GridColumn().width /* no such column */};
        QVERIFY(ui::exportGrid(*f.grid, dialogs, order));
        QCOMPARE(dialogs.saveRequests.size(), 1);
        QCOMPARE(dialogs.saveRequests[0].suggestedName, QStringLiteral("Расчет распределение нагрузки.xlsx"));
        QCOMPARE(dialogs.saveRequests[0].filter, QStringLiteral("Книга Excel (*.xlsx)"));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, ui::Icon::Information);
        QVERIFY(dialogs.messages[0].text.contains(f.xlsx()));

        const QJsonObject book = readBack(f.xlsx());
        if (QTest::currentTestFailed())
            return;
        const QJsonObject cells = book[QStringLiteral("cells")].toObject();
        const auto value = [&](const char* cell) { return cells[QString::fromLatin1(cell)][QStringLiteral("value")]; };
        const auto type
            = [&](const char* cell) { return cells[QString::fromLatin1(cell)][QStringLiteral("type")].toString(); };
        // Title block: the caption, then what is chosen (an empty choice left
        // out), a blank row.
        QCOMPARE(value("A1").toString(), QStringLiteral("Расчет распределение нагрузки"));
        QCOMPARE(value("A2").toString(), QStringLiteral("Кафедра: Кафедра внутренних болезней"));
        QCOMPARE(value("A3").toString(), QStringLiteral("Группа: М-301"));
        QVERIFY(!cells.contains(QStringLiteral("A4")));
        QCOMPARE(book[QStringLiteral("sheets")].toArray().first().toString(),
                 QStringLiteral("Расчет распределение нагрузки"));
        // Column titles, horizontal and trimmed, in the order on screen.
        QCOMPARE(value("A5").toString(), QStringLiteral("Практические"));
        QCOMPARE(value("B5").toString(), QStringLiteral("ФИО"));
        QCOMPARE(value("C5").toString(), QStringLiteral("Лекционные"));
        QCOMPARE(value("D5").toString(), QStringLiteral("Ведомость"));
        QVERIFY(!cells.contains(QStringLiteral("E5")));
        // Rows: numbers as numbers in the general format, names as text, an
        // unknown teacher and NULL hours left empty.
        QCOMPARE(type("A6"), QStringLiteral("n"));
        QCOMPARE(value("A6").toDouble(), 1.5);
        QCOMPARE(cells[QStringLiteral("A6")][QStringLiteral("format")].toString(), QStringLiteral("General"));
        QCOMPARE(type("C6"), QStringLiteral("n"));
        QCOMPARE(value("C6").toDouble(), 36.0);
        QCOMPARE(value("B6").toString(), QStringLiteral("Иванова Мария Петровна"));
        QCOMPARE(type("B6"), QStringLiteral("s"));
        QCOMPARE(value("D6").toString(), QStringLiteral("да"));
        QCOMPARE(value("D7").toString(), QStringLiteral("нет"));
        QVERIFY(!cells.contains(QStringLiteral("A7")));
        QVERIFY(!cells.contains(QStringLiteral("B7")));
        // Footer: SUM formulas over the rows, the name column's text.
        QCOMPARE(value("A8").toString(), QStringLiteral("=SUM(A6:A7)"));
        QCOMPARE(type("A8"), QStringLiteral("f"));
        QCOMPARE(value("C8").toString(), QStringLiteral("=SUM(C6:C7)"));
        QCOMPARE(value("B8").toString(), QStringLiteral("Всего:"));
        QVERIFY(!cells.contains(QStringLiteral("D8")));
        // The title row frozen, the filter over titles and rows.
        QCOMPARE(book[QStringLiteral("freeze")].toString(), QStringLiteral("A6"));
        QCOMPARE(book[QStringLiteral("filter")].toString(), QStringLiteral("A5:D7"));
    }

    // An empty grid: titles and a footer of zeros, no formula over no rows.
    void emptyGrid()
    {
        Fixture f;
        f.dm->ADOQ_MIVO.setSql(QStringLiteral("Select * From mivo Where id_educ_sh=5 AND id_group =8"));
        f.dm->ADOQ_MIVO.open();
        f.grid->exportTitle = nullptr;
        f.grid->description = QStringLiteral("Нагрузка");
        QCOMPARE(ui::writeXlsx(ui::collectGridExport(*f.grid), f.xlsx()), QString());
        const QJsonObject book = readBack(f.xlsx());
        if (QTest::currentTestFailed())
            return;
        const QJsonObject cells = book[QStringLiteral("cells")].toObject();
        QCOMPARE(cells[QStringLiteral("A1")][QStringLiteral("value")].toString(), QStringLiteral("Нагрузка"));
        QCOMPARE(cells[QStringLiteral("A3")][QStringLiteral("value")].toString(), QStringLiteral("ФИО"));
        QCOMPARE(cells[QStringLiteral("B4")][QStringLiteral("value")].toDouble(), 0.0);
        QCOMPARE(cells[QStringLiteral("B4")][QStringLiteral("type")].toString(), QStringLiteral("n"));
        QCOMPARE(book[QStringLiteral("freeze")].toString(), QStringLiteral("A4"));
    }

    // The workbook is written under an ASCII name and then moved into place
    // by Qt, so that any name the user chooses works (the writer library
    // opens files by narrow names, which on Windows hold only the ANSI code
    // page). An existing file is replaced; nothing is left behind, neither
    // beside the file nor in the temporary folder. A folder whose path the
    // narrow encoding cannot hold (here: a lone surrogate) sends the
    // writing to the temporary folder.
    void writtenUnderAnyNameAndMoved_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << QStringLiteral("out") << QStringLiteral("export.xlsx") << false;
        QTest::newRow("replaces a file") << QStringLiteral("out") << QStringLiteral("export.xlsx") << true;
        QTest::newRow("Cyrillic folder and name")
            << QStringLiteral("Отчёты кафедры") << QStringLiteral("Нагрузка №1 — весна.xlsx") << true;
        QTest::newRow("folder the narrow encoding cannot hold")
            << (QStringLiteral("папка ") + QChar(0xD800)) << QStringLiteral("Нагрузка.xlsx") << false;
    }
    void writtenUnderAnyNameAndMoved()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, existing);
        Fixture f;
        QTemporaryDir temp;
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });
        QCOMPARE(QDir::tempPath(), temp.path());

        const QDir dir(f.dir.filePath(folder));
        QVERIFY(QDir().mkpath(dir.path()));
        const QString file = dir.filePath(name);
        if (existing) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older file");
        }
        test::ScriptedDialogs dialogs;
        dialogs.saveAnswers << file;
        QVERIFY(ui::exportGrid(*f.grid, dialogs));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, ui::Icon::Information);
        QVERIFY2(dialogs.messages[0].text.contains(name), qPrintable(dialogs.messages[0].text));

        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList {name});
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Read back through a link with an ASCII name: the reader is not
        // asked to open a name its encoding may not hold.
        const QString link = f.dir.filePath(QStringLiteral("link.xlsx"));
        QVERIFY(QFile::link(file, link));
        const QJsonObject book = readBack(link);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject cells = book[QStringLiteral("cells")].toObject();
        QCOMPARE(cells[QStringLiteral("A1")][QStringLiteral("value")].toString(),
                 QStringLiteral("Расчет распределение нагрузки"));
        QStringList row6;
        for (const char* cell : {"A6", "B6", "C6", "D6", "E6"})
            row6 << cells[QString::fromLatin1(cell)][QStringLiteral("value")].toVariant().toString();
        QVERIFY2(row6.contains(QStringLiteral("Иванова Мария Петровна")), qPrintable(row6.join(u'|')));
    }

    // A refusal and a failure after the file was opened: the reason is told,
    // an existing file keeps its content, no other file is left behind.
    void failureKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("nameIsAFolder");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the name is a folder") << true << QStringLiteral("Не удалось создать файл «") << QString();
        QTest::newRow("no folder for the writer library")
            << false << QStringLiteral("Не удалось записать файл «") << QStringLiteral("временный файл");
    }
    void failureKeepsTheOldFile()
    {
        QFETCH(bool, nameIsAFolder);
        QFETCH(QString, start);
        QFETCH(QString, reason);
        Fixture f;
        // The second case: the file's folder has a name the narrow encoding
        // cannot hold, and the temporary folder is a file.
        QTemporaryDir temp;
        const QString tempFolder = nameIsAFolder ? temp.path() : temp.filePath(QStringLiteral("не папка"));
        if (!nameIsAFolder) {
            QFile notAFolder(tempFolder);
            QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        }
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempFolder));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemp); });

        const QDir dir(nameIsAFolder ? f.dir.path() : f.dir.filePath(QString(QChar(0xD800))));
        QVERIFY(QDir().mkpath(dir.path()));
        const QString file = dir.filePath(QStringLiteral("export.xlsx"));
        if (nameIsAFolder) {
            QVERIFY(dir.mkdir(QStringLiteral("export.xlsx")));
        } else {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older file");
        }
        const QStringList before = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        test::ScriptedDialogs dialogs;
        dialogs.saveAnswers << file;
        QVERIFY(!ui::exportGrid(*f.grid, dialogs));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, ui::Icon::Error);
        const QString text = dialogs.messages[0].text;
        QVERIFY2(text.startsWith(start + file + QStringLiteral("»: ")) && text.contains(reason), qPrintable(text));
        QVERIFY2(text.size() > start.size() + file.size() + 4, qPrintable(text));

        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        if (!nameIsAFolder) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("an older file"));
        }
    }

    // A file that cannot be written is told with the system's reason;
    // a cancelled dialog writes nothing and says nothing.
    void failureAndCancel()
    {
        Fixture f;
        test::ScriptedDialogs dialogs;
        const QString missing = f.dir.filePath(QStringLiteral("нет такой папки/export.xlsx"));
        dialogs.saveAnswers << missing;
        QVERIFY(!ui::exportGrid(*f.grid, dialogs));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, ui::Icon::Error);
        const QString text = dialogs.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось создать файл «") + missing + QStringLiteral("»: ")),
                 qPrintable(text));
        QFile probe(missing);
        QVERIFY(!probe.open(QIODevice::WriteOnly));
        QVERIFY2(text.endsWith(probe.errorString()), qPrintable(text + QStringLiteral(" / ") + probe.errorString()));
        QVERIFY(!QFile::exists(missing));

        dialogs.messages.clear();
        QVERIFY(!ui::exportGrid(*f.grid, dialogs));
        QCOMPARE(dialogs.saveRequests.size(), 2);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A name holding NUL would be cut there by the system: refused with a
    // message, and no file is written, neither the named one nor the cut one.
    void nameWithNulIsRefused()
    {
        Fixture f;
        test::ScriptedDialogs dialogs;
        const QString cut = f.dir.filePath(QStringLiteral("table"));
        const QString named = cut + QChar(u'\0') + QStringLiteral("tail.xlsx");
        const QStringList before = QDir(f.dir.path()).entryList(QDir::Files);
        dialogs.saveAnswers << named;
        QVERIFY(!ui::exportGrid(*f.grid, dialogs));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].icon, ui::Icon::Error);
        const QString text = dialogs.messages[0].text;
        QVERIFY2(text.contains(QStringLiteral("U+0000")) && text.contains(cut + QStringLiteral("\\0tail.xlsx"))
                     && !text.contains(QChar(u'\0')),
                 qPrintable(text));
        QVERIFY(!QFile::exists(cut));
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), before);
    }

    // On screen: the menu of every cell ends with the export, Ctrl+E runs it,
    // and the columns go in the order the user moved them to.
    void fromTheGridOnScreen()
    {
        Fixture f;
        test::ScriptedDialogs dialogs;
        ui::qt::DataGrid view(*f.grid, dialogs);
        view.resize(900, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A column without commands still gets a menu with the export.
        QVERIFY(!view.createCellMenu(view.model()->index(0, f.col("n_pr"))));
        const std::unique_ptr<QMenu> menu(view.createContextMenu(view.model()->index(0, f.col("n_pr"))));
        QAction* action = menu->findChild<QAction*>(QStringLiteral("exportToExcel"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Экспорт в Excel…"));
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
        dialogs.saveAnswers << f.xlsx();
        action->trigger();
        QVERIFY(QFile::exists(f.xlsx()));
        QFile::remove(f.xlsx());

        // The lecture column dragged to the front; then Ctrl+E.
        QHeaderView* header = view.horizontalHeader();
        header->moveSection(header->visualIndex(f.col("n_lk")), 0);
        dialogs.saveAnswers << f.xlsx();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(dialogs.saveRequests.size(), 2);
        const QJsonObject book = readBack(f.xlsx());
        if (QTest::currentTestFailed())
            return;
        const QJsonObject cells = book[QStringLiteral("cells")].toObject();
        QStringList titles;
        for (const char* cell : {"A5", "B5", "C5", "D5", "E5"})
            titles << cells[QString::fromLatin1(cell)][QStringLiteral("value")].toString();
        QCOMPARE(titles,
                 (QStringList {QStringLiteral("Лекционные"), QStringLiteral("ФИО"), QStringLiteral("Лабораторные"),
                               QStringLiteral("Практические"), QStringLiteral("Ведомость")}));
        QCOMPARE(cells[QStringLiteral("A8")][QStringLiteral("value")].toString(), QStringLiteral("=SUM(A6:A7)"));
    }

    // The distribution window's title block names what is chosen in it.
    void distributionWindowTitle()
    {
        test::DistributionFixture w;
        using namespace db::demo::facts;
        w.f->DBLookupComboboxEh3.pick(kSpringHalfYear);
        w.f->DBLookupComboboxEh4.pick(kSemester6);
        w.f->DBLookupComboboxEh6.pick(kPropaedeutics);
        QVERIFY(w.rows().isOpen());
        const QStringList title = w.f->DBGridEh1.exportTitle();
        QCOMPARE(title.size(), 8);
        QCOMPARE(title[0], QStringLiteral("Расчет распределение нагрузки"));
        QCOMPARE(title[1], QStringLiteral("Кафедра: ") + w.f->DBLookupComboboxEh1.text());
        QVERIFY(title[1].contains(QStringLiteral("Кафедра внутренних болезней")));
        QCOMPARE(title[6], QStringLiteral("Дисциплина: ") + w.f->DBLookupComboboxEh6.text());
        QCOMPARE(title[7], QStringLiteral("Группа: ") + kGroupM301Name.toString());
    }
};

QTEST_MAIN(GridExportTest)
#include "test_grid_export.moc"
