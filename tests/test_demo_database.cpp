// The demo database: what the windows rely on finding in it, the stored
// procedures run through the embedded backend with the statements the
// program sends, and the generator of large databases.

#include "db/backend.h"
#include "db/db_error.h"
#include "demo/demo_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace mivo::db;
namespace demo = mivo::db::demo;

namespace {

const QDate kToday(2026, 12, 12);

// A plain QSQLITE connection for looking at rows as they are stored.
class Sqlite {
public:
    explicit Sqlite(const QString& file) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(file));
    }
    ~Sqlite()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    QList<QVariantList> rows(const QString& sql, const QVariantList& binds = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.prepare(sql))
            qFatal("%s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec())
            qFatal("%s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    }
    QVariant value(const QString& sql, const QVariantList& binds = {}) const
    {
        const auto r = rows(sql, binds);
        return r.isEmpty() ? QVariant() : r.first().value(0);
    }
    qint64 count(const QString& sql, const QVariantList& binds = {}) const { return value(sql, binds).toLongLong(); }

private:
    QString m_name;
};

QString md5Cp1251(const QString& text)
{
    QStringEncoder cp1251("windows-1251");
    const QByteArray bytes = cp1251.isValid() ? QByteArray(cp1251(text)) : text.toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString shiftUp(const QString& stored)
{
    QString out = stored;
    for (QChar& c : out)
        c = QChar(char16_t(c.unicode() + 1));
    return out;
}

// The embedded backend as the program reaches it. A statement refused when
// it should run is reported with the database's text before the test fails.
class Embedded {
public:
    Embedded(const QString& folder, QLatin1StringView user = demo::kUserDbAccount,
             QLatin1StringView password = demo::kUserDbPassword)
        : m_backend(makeEmbeddedBackend(folder))
    {
        m_backend->open({QString(demo::kServerName), QString(demo::kCatalogue), QString(user), QString(password)});
    }
    ResultSet query(const QString& sql)
    {
        try {
            return m_backend->query(sql);
        } catch (const DbError& e) {
            qWarning("refused: %s\n  in: %s", qPrintable(e.text()), qPrintable(sql));
            throw;
        }
    }
    void execute(const QString& sql)
    {
        try {
            m_backend->execute(sql);
        } catch (const DbError& e) {
            qWarning("refused: %s\n  in: %s", qPrintable(e.text()), qPrintable(sql));
            throw;
        }
    }
    // The text with which the statement is refused; empty when it runs.
    QString refusal(const QString& sql)
    {
        try {
            m_backend->execute(sql);
        } catch (const DbError& e) {
            return e.text().isEmpty() ? u"?"_s : e.text();
        }
        return {};
    }

private:
    std::unique_ptr<Backend> m_backend;
};

QStringList column(const ResultSet& rs, const QString& name)
{
    const int i = rs.columnIndex(name);
    QStringList out;
    for (const QVariantList& row : rs.rows)
        out << row.value(i).toString();
    return out;
}

QVariant cell(const ResultSet& rs, const QString& name, int row = 0)
{
    return rs.rows.value(row).value(rs.columnIndex(name));
}

QString n(qint64 v)
{
    return QString::number(v);
}

// The program's statements, as the windows compose them.
QString semesterList(int year, int kafedra, int halfYear, int isSelect)
{
    return u"SELECT dbo.semester.id_semester, dbo.semester.p43 FROM dbo.educ_sh INNER JOIN dbo.semester ON "
           u"dbo.educ_sh.id_semester = dbo.semester.id_semester WHERE dbo.educ_sh.id_a_year ="_s
        + n(year) + u" AND dbo.educ_sh.id_kafedra ="_s + n(kafedra) + u" AND dbo.semester.id_w_s ="_s + n(halfYear)
        + u" AND dbo.educ_sh.isSelect = "_s + n(isSelect)
        + u" GROUP BY dbo.semester.id_semester, dbo.semester.p43, dbo.semester.id_w_s"_s;
}
QString facultyList(int year, int kafedra, int semester, int isSelect)
{
    return u"SELECT dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] AS Faculty FROM dbo.educ_sh INNER JOIN dbo.com_sfe "
           u"ON dbo.educ_sh.id_speciality = dbo.com_sfe.id_speciality INNER JOIN dbo.faculty ON "
           u"dbo.com_sfe.id_faculty = dbo.faculty.id_faculty WHERE dbo.educ_sh.id_a_year ="_s
        + n(year) + u" AND dbo.educ_sh.id_kafedra ="_s + n(kafedra) + u" AND dbo.educ_sh.id_semester ="_s + n(semester)
        + u" AND dbo.educ_sh.isSelect = "_s + n(isSelect)
        + u"  GROUP BY dbo.com_sfe.id_faculty, dbo.faculty.[p23-2] ORDER BY Faculty"_s;
}
QString disciplineList(int year, int kafedra, int semester, int faculty, bool elective = false)
{
    return (elective ? u"EXEC [dbo].[SP_discipline_educ_sh_select_kpv]   @id_a_year ="_s
                     : u"EXEC [dbo].[SP_discipline_educ_sh_select]   @id_a_year ="_s)
        + n(year) + u", @id_kafedra ="_s + n(kafedra) + u", @id_semester ="_s + n(semester) + u", @id_faculty ="_s
        + n(faculty);
}
QString groupList(qint64 educSh)
{
    return u"SELECT dbo.[group].id_group, dbo.[group].p20 FROM dbo.g_s INNER JOIN dbo.[group] ON dbo.g_s.id_group = "
           u"dbo.[group].id_group INNER JOIN dbo.educ_sh ON dbo.g_s.id_speciality = dbo.educ_sh.id_speciality INNER "
           u"JOIN dbo.g_r_y ON dbo.educ_sh.id_a_year = dbo.g_r_y.id_a_year AND dbo.[group].id_group = "
           u"dbo.g_r_y.id_group INNER JOIN dbo.semester ON dbo.educ_sh.id_semester = dbo.semester.id_semester AND "
           u"dbo.g_r_y.id_rate = dbo.semester.id_rate WHERE dbo.educ_sh.id_educ_sh ="_s
        + n(educSh)
        + u" GROUP BY dbo.[group].id_group, dbo.[group].p20, dbo.[group].id_sub_group_int  ORDER BY "
          u"dbo.[group].id_sub_group_int, dbo.[group].p20"_s;
}
QString planHours(qint64 educSh)
{
    return u"SELECT dbo.educ_sh.p51 AS lk, dbo.educ_sh.p52 AS lb, dbo.educ_sh.p53 AS pr, dbo.educ_sh.srs, "
           u"ISNULL(dbo.educ_sh.p51, 0) + ISNULL(dbo.educ_sh.p52, 0) + ISNULL(dbo.educ_sh.p53, 0) + "
           u"ISNULL(dbo.educ_sh.srs, 0) AS summ, dbo.discipline_modul.discipline_modul, dbo.component.component "
           u"FROM dbo.component RIGHT OUTER JOIN dbo.educ_sh ON dbo.component.id_component = dbo.educ_sh.id_component "
           u"LEFT OUTER JOIN dbo.discipline_modul INNER JOIN dbo.discipline_modul__fak_rate ON "
           u"dbo.discipline_modul.id_discipline_modul = dbo.discipline_modul__fak_rate.id_discipline_modul ON "
           u"dbo.educ_sh.id_discipline_modul__fak_rate = dbo.discipline_modul__fak_rate.id_discipline_modul__fak_rate "
           u"WHERE id_educ_sh ="_s
        + n(educSh);
}
QString currentStudents(qint64 group, const QString& idRate)
{
    return u"SELECT ISNULL(SUM(kol_vsego),0) AS kol_vsego, ISNULL(SUM(kol_b),0) AS kol_b, ISNULL(SUM(kol_k),0) AS "
           u"kol_k FROM (SELECT COUNT(id_student) AS kol_vsego, CASE WHEN id_bk = 1 THEN COUNT(id_student) ELSE 0 END "
           u"AS kol_b, CASE WHEN id_bk = 2 THEN COUNT(id_student) ELSE 0 END AS kol_k FROM dbo.movement_t WHERE "
           u"id_leave = 1  AND id_group ="_s
        + n(group) + u" AND id_rate ="_s + idRate + u"GROUP BY id_bk) AS TT"_s;
}
QString plannedStudents(int year, qint64 group)
{
    return u"SELECT dbo.MIVO_gr_kolst.kol_b , dbo.MIVO_gr_kolst.kol_k, "
           u"(dbo.MIVO_gr_kolst.kol_b+dbo.MIVO_gr_kolst.kol_k) "
           u"As kol_vsego_plan, dbo.MIVO_gr_kolst.id_group, dbo.g_r_y.id_a_year FROM dbo.MIVO_gr_kolst INNER JOIN   "
           u"dbo.g_r_y  ON dbo.MIVO_gr_kolst.id_rate = dbo.g_r_y.id_rate AND dbo.MIVO_gr_kolst.id_group = "
           u"dbo.g_r_y.id_group WHERE dbo.g_r_y.id_a_year ="_s
        + n(year) + u" AND  dbo.MIVO_gr_kolst.id_group ="_s + n(group);
}
QString marksOfEntry(qint64 educSh)
{
    return u"SELECT COUNT(dbo.mark_mag.id_mark_mag) AS Kol_st FROM dbo.mark_mag INNER JOIN dbo.MIVO ON "
           u"dbo.mark_mag.id_educ_sh = dbo.MIVO.id_educ_sh  AND dbo.mark_mag.id_teacher = dbo.MIVO.id_teacher  WHERE "
           u"dbo.mark_mag.id_educ_sh ="_s
        + n(educSh);
}
QString registeredStudents(int stream, int year, qint64 discipline, qint64 teacher, int examination, int halfYear)
{
    return u"SELECT COUNT(*) AS kol_vsego, 0 AS kol_b, 0 AS kol_k FROM (SELECT TOP (100) PERCENT "
           u"dbo.DisciplineForStudent.id_student FROM dbo.semester INNER JOIN dbo.DisciplineForStudent ON "
           u"dbo.semester.id_semester = dbo.DisciplineForStudent.id_ins_semester GROUP BY "
           u"dbo.DisciplineForStudent.subgroup, dbo.DisciplineForStudent.id_student, "
           u"dbo.DisciplineForStudent.id_ins_year, dbo.DisciplineForStudent.id_discipline, "
           u"dbo.DisciplineForStudent.id_teacher, dbo.DisciplineForStudent.id_examination, dbo.semester.id_w_s HAVING "
           u"dbo.DisciplineForStudent.subgroup ="_s
        + n(stream) + u" AND dbo.DisciplineForStudent.id_ins_year = "_s + n(year)
        + u" AND dbo.DisciplineForStudent.id_discipline ="_s + n(discipline)
        + u" AND dbo.DisciplineForStudent.id_teacher ="_s + n(teacher)
        + u" AND dbo.DisciplineForStudent.id_examination ="_s + n(examination) + u" AND dbo.semester.id_w_s ="_s
        + n(halfYear) + u" ORDER BY dbo.DisciplineForStudent.id_student) AS TT"_s;
}
QString getUserCall(const QString& login, const QString& digest, const QString& newDigest = {})
{
    const QString third = newDigest.isEmpty() ? u"NULL"_s : u"'"_s + newDigest + u"'"_s;
    return u"EXEC GET_USER '"_s + login + u"',"_s + u"'"_s + digest + u"',"_s + third + u", "_s + u"'QOR 6'"_s
        + u", '10.0.0.5', "_s + u"'PC-KAFEDRA'"_s + u", '"_s + login + u"',"_s + u"'0',"_s + u"'"_s + n(third.size())
        + u"'"_s;
}

// A department-1 entry of the current year, found by what a user sees.
qint64 entryId(const Sqlite& db, int semester, int faculty, const QString& discipline, int isSelect = 0,
               int year = demo::kCurrentYearId)
{
    return db
        .value(u"SELECT e.id_educ_sh FROM educ_sh e JOIN discipline d ON d.id_discipline = e.id_discipline "
               u"WHERE e.id_a_year = ? AND e.id_kafedra = 1 AND e.id_semester = ? AND e.id_faculty = ? "
               u"AND d.discipline = ? AND e.isSelect = ?"_s,
               {year, semester, faculty, discipline, isSelect})
        .toLongLong();
}

qint64 groupId(const Sqlite& db, const QString& name)
{
    return db.value(u"SELECT id_group FROM [group] WHERE p20 = ?"_s, {name}).toLongLong();
}

} // namespace

class TestDemoDatabase : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_demo; // the small demo, made once; tests that change data work on a copy
    int m_copies = 0;

    // A folder with its own copy of the small demo, named as the settings
    // name it.
    QString freshFolder()
    {
        const QString folder = m_dir.filePath(u"copy%1"_s.arg(++m_copies));
        QDir().mkpath(folder);
        QFile::copy(m_demo, folder + u'/' + QString(demo::kServerName));
        return folder;
    }
    static QString file(const QString& folder) { return folder + u'/' + QString(demo::kServerName); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_demo = m_dir.filePath(u"demo.sqlite"_s);
        demo::DemoOptions options;
        options.today = kToday;
        demo::createDemoDatabase(m_demo, options);
        QVERIFY(QFile::exists(m_demo));
    }

    // -- sign-in ---------------------------------------------------------------

    void accounts_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest"); // MD5 of the password, worked out apart from the program
        QTest::addColumn<QList<int>>("departments");
        QTest::addColumn<bool>("teacher");
        QTest::addColumn<int>("pwdState");
        QTest::addColumn<bool>("refused");
        const QString demoDigest = u"155F06B993E3E522EEEF5DD556460C96"_s;
        QTest::newRow("one department") << u"demo"_s << u"demo2026"_s << demoDigest << QList<int> {1} << true << 100
                                        << false;
        QTest::newRow("two departments") << u"demo2"_s << u"demo2026"_s << demoDigest << QList<int> {2, 4} << true
                                         << 100 << false;
        QTest::newRow("must change") << u"newuser"_s << u"changeme"_s << u"4CB9C8A8048FD02294477FCB1A41191A"_s
                                     << QList<int> {3} << true << -1 << false;
        QTest::newRow("blocked") << u"blocked"_s << u"demo2026"_s << demoDigest << QList<int> {1} << true << 100
                                 << true;
        QTest::newRow("change at first press")
            << u"expired"_s << u"demo2026"_s << demoDigest << QList<int> {5} << true << 10 << false;
        QTest::newRow("no department") << u"guest"_s << u"demo2026"_s << demoDigest << QList<int> {} << false << 100
                                       << false;
        QTest::newRow("three departments")
            << u"metodist"_s << u"demo2026"_s << demoDigest << QList<int> {3, 5, 6} << false << 100 << false;
    }
    void accounts()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QFETCH(QList<int>, departments);
        QFETCH(bool, teacher);
        QFETCH(int, pwdState);
        QFETCH(bool, refused);
        const Sqlite db(m_demo);
        const auto rows = db.rows(u"SELECT id_qor_login, pwd_md5, pwd_state, refusal, db_user, db_password "
                                  u"FROM QOR_login WHERE login = ?"_s,
                                  {login});
        QCOMPARE(rows.size(), 1);
        const QVariantList& r = rows.first();
        QCOMPARE(r[1].toString(), digest);
        QCOMPARE(r[1].toString(), md5Cp1251(password));
        QCOMPARE(r[2].toInt(), pwdState);
        QCOMPARE(!r[3].toString().isEmpty(), refused);
        // The stored account, shifted back up, is an account the database accepts.
        const QString user = shiftUp(r[4].toString());
        QCOMPARE(db.value(u"SELECT password FROM sys_logins WHERE name = ?"_s, {user}).toString(),
                 shiftUp(r[5].toString()));
        QVERIFY(r[4].toString() != user); // it is stored shifted

        const auto own
            = db.rows(u"SELECT id_kafedra FROM User_Kafedra WHERE id_login = ? ORDER BY id_kafedra"_s, {r[0]});
        QList<int> ids;
        for (const auto& d : own)
            ids << d.value(0).toInt();
        QCOMPARE(ids, departments);
        // The main window's name panel.
        const QString name = db.value(u"SELECT t_fio.s_t_fio FROM QORTeacher INNER JOIN t_fio ON "
                                      u"QORTeacher.id_teacher = t_fio.id_teacher WHERE QORTeacher.id_qor_login = ?"_s,
                                      {r[0]})
                                 .toString();
        QCOMPARE(!name.isEmpty(), teacher);
        if (teacher)
            QVERIFY2(QRegularExpression(u"^\\S+ \\w\\.\\w\\.$"_s, QRegularExpression::UseUnicodePropertiesOption)
                         .match(name)
                         .hasMatch(),
                     qPrintable(name));
    }

    void demoUserSeesItsDepartment()
    {
        const Sqlite db(m_demo);
        const auto rows = db.rows(u"SELECT User_Kafedra.id_kafedra, Kafedra.f1 FROM User_Kafedra, Kafedra WHERE "
                                  u"User_Kafedra.id_kafedra = Kafedra.id_kafedra  AND User_Kafedra.id_login = ? "
                                  u"ORDER BY Kafedra.f1"_s,
                                  {demo::kDemoUser.idQorLogin});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), demo::kDemoKafedraId);
        QCOMPARE(rows[0][1].toString(), u"Кафедра внутренних болезней"_s);
    }

    // The settings account and the handed-out account open the database;
    // anything else is refused as a server would refuse it.
    void databaseAccounts()
    {
        const QString folder = freshFolder();
        auto open = [&](QLatin1StringView user, QLatin1StringView password) {
            auto backend = makeEmbeddedBackend(folder);
            backend->open({QString(demo::kServerName), QString(demo::kCatalogue), QString(user), QString(password)});
            return backend->isOpen();
        };
        QVERIFY(open(demo::kSettingsUser, demo::kSettingsPassword));
        QVERIFY(open(demo::kUserDbAccount, demo::kUserDbPassword));
        QVERIFY_THROWS_EXCEPTION(DbError, open(demo::kSettingsUser, QLatin1StringView("Qor#2026")));
    }

    void getUser_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("id"); // 0: refused with the wrong-login error
        QTest::addColumn<int>("pwdState");
        QTest::addColumn<QString>("refusal");
        const QString blocked = QString::fromUtf16(demo::kBlockedText);
        QTest::newRow("plain") << u"demo"_s << u"demo2026"_s << 1 << 100 << QString();
        QTest::newRow("login in capitals") << u"DeMo"_s << u"demo2026"_s << 1 << 100 << QString();
        QTest::newRow("trailing blanks") << u"demo  "_s << u"demo2026"_s << 1 << 100 << QString();
        QTest::newRow("must change") << u"newuser"_s << u"changeme"_s << 3 << -1 << QString();
        QTest::newRow("change at first press") << u"expired"_s << u"demo2026"_s << 5 << 10 << QString();
        QTest::newRow("blocked") << u"blocked"_s << u"demo2026"_s << 4 << 100 << blocked;
        QTest::newRow("wrong password") << u"demo"_s << u"demo2027"_s << 0 << 0 << QString();
        QTest::newRow("password in capitals") << u"demo"_s << u"DEMO2026"_s << 0 << 0 << QString();
        QTest::newRow("unknown login") << u"nobody"_s << u"demo2026"_s << 0 << 0 << QString();
        QTest::newRow("empty login") << QString() << u"demo2026"_s << 0 << 0 << QString();
    }
    // GET_USER as the login window calls it: nine positional arguments, six
    // columns read by position.
    void getUser()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, id);
        QFETCH(int, pwdState);
        QFETCH(QString, refusal);
        const QString folder = freshFolder();
        Embedded backend(folder, demo::kSettingsUser, demo::kSettingsPassword);
        const QString sql = getUserCall(login, md5Cp1251(password));
        if (id == 0) {
            QCOMPARE(backend.refusal(sql), QString::fromUtf16(demo::kWrongLoginText));
            return;
        }
        const ResultSet rs = backend.query(sql);
        QCOMPARE(rs.rows.size(), 1);
        const QVariantList& r = rs.rows.first();
        QCOMPARE(r.size(), 6);
        QCOMPARE(shiftUp(r[0].toString()), QString(demo::kUserDbAccount));
        QCOMPARE(shiftUp(r[1].toString()), QString(demo::kUserDbPassword));
        QCOMPARE(r[2].toInt(), id);
        QCOMPARE(r[3].toInt(), pwdState);
        QCOMPARE(r[4].toString(), refusal);
        QCOMPARE(r[5].toInt(), 21);
        // The sign-in is recorded.
        const Sqlite db(file(folder));
        const auto seen
            = db.rows(u"SELECT last_ip, last_host, last_login FROM QOR_login WHERE id_qor_login = ?"_s, {id});
        QCOMPARE(seen[0][0].toString(), u"10.0.0.5"_s);
        QCOMPARE(seen[0][1].toString(), u"PC-KAFEDRA"_s);
        QVERIFY(!seen[0][2].toString().isEmpty());
    }

    // A demanded change: the new digest replaces the old one for good.
    void passwordChangeIsStored()
    {
        const QString folder = freshFolder();
        Embedded backend(folder, demo::kSettingsUser, demo::kSettingsPassword);
        const QString oldDigest = md5Cp1251(u"changeme"_s);
        const QString newDigest = md5Cp1251(u"Весна-2027"_s);
        const QString sql = getUserCall(u"newuser"_s, oldDigest, newDigest);
        QVERIFY(sql.endsWith(u",'0','34'"_s));
        const ResultSet changed = backend.query(sql);
        QCOMPARE(changed.rows.size(), 1);
        QCOMPARE(changed.rows[0][3].toInt(), 100);

        QCOMPARE(Sqlite(file(folder)).value(u"SELECT pwd_md5 FROM QOR_login WHERE login = 'newuser'"_s).toString(),
                 newDigest);
        QCOMPARE(backend.refusal(getUserCall(u"newuser"_s, oldDigest)), QString::fromUtf16(demo::kWrongLoginText));
        const ResultSet again = backend.query(getUserCall(u"newuser"_s, newDigest));
        QCOMPARE(again.rows[0][3].toInt(), 100);
        QCOMPARE(again.rows[0][2].toInt(), demo::kNewUser.idQorLogin);

        // A refused account keeps its password.
        const QString blockedDigest = md5Cp1251(u"demo2026"_s);
        backend.query(getUserCall(u"blocked"_s, blockedDigest, newDigest));
        QCOMPARE(Sqlite(file(folder)).value(u"SELECT pwd_md5 FROM QOR_login WHERE login = 'blocked'"_s).toString(),
                 blockedDigest);
    }

    // -- calendar ----------------------------------------------------------------

    void academicYearStart_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("start");
        QTest::newRow("december") << QDate(2026, 12, 12) << 2026;
        QTest::newRow("last day of august") << QDate(2027, 8, 31) << 2026;
        QTest::newRow("first of september") << QDate(2027, 9, 1) << 2027;
        QTest::newRow("new year") << QDate(2027, 1, 1) << 2026;
    }
    void academicYearStart()
    {
        QFETCH(QDate, day);
        QFETCH(int, start);
        QCOMPARE(demo::academicYearStart(day), start);
    }

    void currentYear_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("first");
        QTest::newRow("december") << QDate(2026, 12, 12) << u"2026-2027"_s << u"2023-2024"_s;
        QTest::newRow("august") << QDate(2026, 8, 31) << u"2025-2026"_s << u"2022-2023"_s;
        QTest::newRow("september") << QDate(2027, 9, 1) << u"2027-2028"_s << u"2024-2025"_s;
    }
    // Exactly one current year, decided by the day, always with the same id.
    void currentYear()
    {
        QFETCH(QDate, today);
        QFETCH(QString, current);
        QFETCH(QString, first);
        const QString f = m_dir.filePath(u"year-%1.sqlite"_s.arg(today.toString(Qt::ISODate)));
        demo::DemoOptions options;
        options.today = today;
        demo::createDemoDatabase(f, options);
        const Sqlite db(f);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM a_year WHERE is_current = 1"_s), 1);
        QCOMPARE(db.value(u"SELECT id_a_year FROM V_GetCurrentAcademicIdYear"_s).toInt(), demo::kCurrentYearId);
        QCOMPARE(db.value(u"SELECT p32 FROM a_year WHERE is_current = 1"_s).toString(), current);
        QCOMPARE(db.value(u"SELECT p32 FROM a_year WHERE id_a_year = 1"_s).toString(), first);
        // No load row is stamped after the day the database is made for.
        QVERIFY(db.value(u"SELECT MAX(QOR_update) FROM MIVO"_s).toString() <= today.toString(Qt::ISODate) + u"T99"_s);
    }

    void halfYearsAndSemesters()
    {
        const Sqlite db(m_demo);
        const auto ws = db.rows(u"SELECT id_w_s, p42 FROM w_s WHERE (id_w_s <> 3) ORDER BY ws_sort"_s);
        QCOMPARE(ws.size(), 2);
        QCOMPARE(ws[0][1].toString(), u"Осеннее полугодие"_s);
        QCOMPARE(ws[1][1].toString(), u"Весеннее полугодие"_s);
        QCOMPARE(db.value(u"SELECT p42 FROM w_s WHERE id_w_s = 3"_s).toString(), u"Летнее"_s);
        const auto sem = db.rows(u"SELECT id_semester, id_w_s, id_rate FROM semester ORDER BY id_semester"_s);
        QCOMPARE(sem.size(), 12);
        for (const auto& s : sem) {
            const int id = s[0].toInt();
            QCOMPARE(s[1].toInt(), id % 2 ? 1 : 2);
            QVERIFY(!s[2].isNull());
            QCOMPARE(s[2].toInt(), (id + 1) / 2);
        }
    }

    void referenceLists()
    {
        const Sqlite db(m_demo);
        QCOMPARE(db.value(u"SELECT  n_field FROM  VuzDefaults WHERE  id_vuz_defaults = 22"_s).toString(),
                 u"http://reports.demo.local"_s);
        QCOMPARE(db.value(u"SELECT version FROM QOR_app_version WHERE app_name = 'QOR 6'"_s).toInt(), 21);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM TypeChasov"_s), 3);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM vid_zaniatiy"_s), 4);
        // One row per hour field of the load row, the six fields no grid
        // shows hidden.
        const auto elements
            = db.rows(u"SELECT r_element, visible, short_n_element FROM mivo_elements ORDER BY order_pole"_s);
        QCOMPARE(elements.size(), 29);
        QStringList hidden;
        for (const auto& e : elements) {
            QVERIFY(!e[2].toString().isEmpty());
            if (!e[1].toBool())
                hidden << e[0].toString();
        }
        hidden.sort();
        QCOMPARE(hidden,
                 (QStringList {u"gr_kons"_s, u"ind_kons"_s, u"recenth_dp"_s, u"recenth_kr"_s, u"recenth_reyt"_s,
                               u"rukov_d_proj"_s}));
        // Every named field is a column of MIVO.
        for (const auto& e : elements)
            QVERIFY2(db.rows(u"SELECT 1 FROM pragma_table_info('MIVO') WHERE name = ?"_s, {e[0]}).size() == 1,
                     qPrintable(e[0].toString()));
    }

    // -- the cascade of the distribution window ------------------------------------

    void semestersOfHalfYear_data()
    {
        QTest::addColumn<int>("isSelect");
        QTest::addColumn<int>("halfYear");
        QTest::addColumn<QList<int>>("semesters");
        QTest::newRow("regular autumn: one semester") << 0 << 1 << QList<int> {7};
        QTest::newRow("regular spring: several") << 0 << 2 << QList<int> {6, 8, 10};
        QTest::newRow("elective autumn: several") << 1 << 1 << QList<int> {7, 9};
        QTest::newRow("elective spring: one semester") << 1 << 2 << QList<int> {8};
    }
    void semestersOfHalfYear()
    {
        QFETCH(int, isSelect);
        QFETCH(int, halfYear);
        QFETCH(QList<int>, semesters);
        Embedded backend(freshFolder());
        const ResultSet rs = backend.query(semesterList(demo::kCurrentYearId, 1, halfYear, isSelect));
        QList<int> got;
        for (const QString& s : column(rs, u"id_semester"_s))
            got << s.toInt();
        QCOMPARE(got, semesters);
    }

    void facultiesOfSemester_data()
    {
        QTest::addColumn<int>("semester");
        QTest::addColumn<QStringList>("faculties");
        QTest::newRow("one faculty") << 6 << QStringList {u"Медико-профилактический факультет"_s};
        QTest::newRow("three faculties") << 7
                                         << QStringList {u"Лечебный факультет"_s, u"Педиатрический факультет"_s,
                                                         u"Стоматологический факультет"_s};
        QTest::newRow("two faculties") << 8 << QStringList {u"Лечебный факультет"_s, u"Педиатрический факультет"_s};
    }
    void facultiesOfSemester()
    {
        QFETCH(int, semester);
        QFETCH(QStringList, faculties);
        Embedded backend(freshFolder());
        QCOMPARE(column(backend.query(facultyList(demo::kCurrentYearId, 1, semester, 0)), u"Faculty"_s), faculties);
        QCOMPARE(
            backend.query(u"SELECT id_rate FROM dbo.semester WHERE id_semester ="_s + n(semester)).rows[0][0].toInt(),
            (semester + 1) / 2);
    }

    // Semester 6: one faculty, one discipline, one group - the selection runs
    // through to the grid by itself.
    void singleFacultyDisciplineAndGroup()
    {
        Embedded backend(freshFolder());
        const ResultSet faculty = backend.query(facultyList(demo::kCurrentYearId, 1, 6, 0));
        QCOMPARE(faculty.rows.size(), 1);
        const int facultyId = cell(faculty, u"id_faculty"_s).toInt();
        const ResultSet disciplines = backend.query(disciplineList(demo::kCurrentYearId, 1, 6, facultyId));
        QCOMPARE(disciplines.rows.size(), 1);
        for (const QString& c : {u"id_educ_sh"_s, u"id_discipline"_s, u"discipline"_s, u"id_examination"_s, u"p30"_s,
                                 u"intermediate_control"_s})
            QVERIFY2(disciplines.columnIndex(c) >= 0, qPrintable(c));
        QCOMPARE(cell(disciplines, u"discipline"_s).toString(), u"Пропедевтика внутренних болезней"_s);
        QCOMPARE(cell(disciplines, u"p30"_s).toString(), u"Экзамен"_s);
        const ResultSet groups = backend.query(groupList(cell(disciplines, u"id_educ_sh"_s).toLongLong()));
        QCOMPARE(column(groups, u"p20"_s), QStringList {u"М-301"_s});
        const ResultSet rows
            = backend.query(u"Select * From mivo Where id_educ_sh="_s + cell(disciplines, u"id_educ_sh"_s).toString()
                            + u" AND id_group ="_s + cell(groups, u"id_group"_s).toString());
        QVERIFY(rows.rows.size() >= 1);
    }

    // Semester 7, Лечебный: two disciplines by name, one with three groups in
    // the order of id_sub_group_int.
    void disciplinesAndTheirGroups()
    {
        const Sqlite db(m_demo);
        Embedded backend(freshFolder());
        const ResultSet disciplines = backend.query(disciplineList(demo::kCurrentYearId, 1, 7, 1));
        QCOMPARE(column(disciplines, u"discipline"_s),
                 (QStringList {u"Профессиональные болезни"_s, u"Факультетская терапия"_s}));
        const qint64 therapy = entryId(db, 7, 1, u"Факультетская терапия"_s);
        QCOMPARE(column(backend.query(groupList(therapy)), u"p20"_s),
                 (QStringList {u"Л-401"_s, u"Л-402"_s, u"Л-403"_s}));
        // Regular and elective lists do not mix.
        QVERIFY(!column(backend.query(disciplineList(demo::kCurrentYearId, 1, 7, 1, true)), u"discipline"_s)
                     .contains(u"Факультетская терапия"_s));
        // The same discipline for two forms of education of one faculty can be told apart.
        const QStringList pharmacy
            = column(backend.query(disciplineList(demo::kCurrentYearId, 4, 6, 4)), u"discipline"_s);
        QCOMPARE(pharmacy.size(), 2);
        QCOMPARE(QSet<QString>(pharmacy.begin(), pharmacy.end()).size(), 2);
    }

    void disciplinePanel_data()
    {
        QTest::addColumn<int>("semester");
        QTest::addColumn<int>("faculty");
        QTest::addColumn<QString>("discipline");
        QTest::addColumn<bool>("intermediate");
        QTest::addColumn<QString>("srs"); // as the label shows it: empty for NULL
        QTest::addColumn<double>("summ");
        QTest::addColumn<int>("ebeVar"); // -1: no row in V_id_ebe_var
        QTest::addColumn<QString>("modul");
        QTest::newRow("exam") << 7 << 1 << u"Факультетская терапия"_s << false << u"36"_s << 144.0 << 1
                              << u"Клинический модуль «Терапия»"_s;
        QTest::newRow("intermediate credit, no scale") << 7 << 2 << u"Пропедевтика внутренних болезней"_s << true
                                                       << QString() << 90.0 << -1 << u"Клинический модуль «Терапия»"_s;
        QTest::newRow("no module") << 8 << 1 << u"Эндокринология"_s << false << QString() << 54.0 << 2 << QString();
    }
    void disciplinePanel()
    {
        QFETCH(int, semester);
        QFETCH(int, faculty);
        QFETCH(QString, discipline);
        QFETCH(bool, intermediate);
        QFETCH(QString, srs);
        QFETCH(double, summ);
        QFETCH(int, ebeVar);
        QFETCH(QString, modul);
        const Sqlite db(m_demo);
        Embedded backend(freshFolder());
        const qint64 id = entryId(db, semester, faculty, discipline);
        QVERIFY(id > 0);
        const ResultSet list = backend.query(disciplineList(demo::kCurrentYearId, 1, semester, faculty));
        const int row = int(column(list, u"id_educ_sh"_s).indexOf(n(id)));
        QVERIFY(row >= 0);
        QCOMPARE(cell(list, u"intermediate_control"_s, row).toBool(), intermediate);
        const ResultSet hours = backend.query(planHours(id));
        QCOMPARE(cell(hours, u"srs"_s).isNull() ? QString() : QString::number(cell(hours, u"srs"_s).toDouble()), srs);
        QCOMPARE(cell(hours, u"summ"_s).toDouble(), summ);
        QCOMPARE(cell(hours, u"discipline_modul"_s).toString(), modul);
        const ResultSet ebe = backend.query(u"SELECT id_ebe_var FROM dbo.V_id_ebe_var WHERE id_educ_sh ="_s + n(id));
        QCOMPARE(ebe.rows.isEmpty() ? -1 : cell(ebe, u"id_ebe_var"_s).toInt(), ebeVar);
    }

    // Current and planned students of a group, as the group step reads them.
    void studentsOfGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("students");
        QTest::addColumn<bool>("planned");
        QTest::newRow("ordinary") << u"П-401"_s << 4 << true << true;
        QTest::newRow("no planned students") << u"П-402"_s << 4 << true << false;
        QTest::newRow("no students yet") << u"С-103"_s << 1 << false << true;
    }
    void studentsOfGroup()
    {
        QFETCH(QString, group);
        QFETCH(int, rate);
        QFETCH(bool, students);
        QFETCH(bool, planned);
        const Sqlite db(m_demo);
        Embedded backend(freshFolder());
        const qint64 g = groupId(db, group);
        const ResultSet current = backend.query(currentStudents(g, n(rate)));
        QCOMPARE(current.rows.size(), 1);
        const int all = cell(current, u"kol_vsego"_s).toInt();
        QCOMPARE(all > 0, students);
        QCOMPARE(cell(current, u"kol_b"_s).toInt() + cell(current, u"kol_k"_s).toInt(), all);
        const ResultSet plan = backend.query(plannedStudents(demo::kCurrentYearId, g));
        QCOMPARE(!plan.rows.isEmpty(), planned);
        if (planned)
            QVERIFY(cell(plan, u"kol_vsego_plan"_s).toInt() > 0);
        // Earlier years of study have their planned counts too.
        if (rate > 1)
            QVERIFY(!backend.query(plannedStudents(demo::kCurrentYearId - 1, g)).rows.isEmpty());
    }

    // Budget and contract students both exist, and a few have left.
    void studentMovement()
    {
        const Sqlite db(m_demo);
        QVERIFY(db.count(u"SELECT COUNT(DISTINCT id_student) FROM movement_t WHERE id_bk = 1"_s) > 0);
        QVERIFY(db.count(u"SELECT COUNT(DISTINCT id_student) FROM movement_t WHERE id_bk = 2"_s) > 0);
        const qint64 left = db.count(u"SELECT COUNT(*) FROM movement_t WHERE id_leave <> 1"_s);
        const qint64 all = db.count(u"SELECT COUNT(DISTINCT id_student) FROM movement_t"_s);
        QVERIFY(left > 0);
        QVERIFY(left * 10 < all);
        // A student who left has no movement after leaving.
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM movement_t a JOIN movement_t b ON a.id_student = b.id_student "
                          u"WHERE a.id_leave <> 1 AND b.id_rate > a.id_rate"_s),
                 0);
    }

    void loadRows_data()
    {
        QTest::addColumn<int>("semester");
        QTest::addColumn<int>("faculty");
        QTest::addColumn<QString>("discipline");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("marks"); // the delete command is refused
        QTest::newRow("exam, no marks yet") << 7 << 1 << u"Факультетская терапия"_s << true << false;
        QTest::newRow("credit taken") << 7 << 1 << u"Профессиональные болезни"_s << true << true;
        QTest::newRow("spring") << 8 << 1 << u"Эндокринология"_s << true << false;
        QTest::newRow("not distributed") << 10 << 1 << u"Поликлиническая терапия"_s << false << false;
    }
    void loadRows()
    {
        QFETCH(int, semester);
        QFETCH(int, faculty);
        QFETCH(QString, discipline);
        QFETCH(bool, rows);
        QFETCH(bool, marks);
        const Sqlite db(m_demo);
        Embedded backend(freshFolder());
        const qint64 id = entryId(db, semester, faculty, discipline);
        qint64 total = 0;
        for (const QString& g : column(backend.query(groupList(id)), u"id_group"_s)) {
            const ResultSet rs
                = backend.query(u"Select * From mivo Where id_educ_sh="_s + n(id) + u" AND id_group ="_s + g);
            total += rs.rows.size();
            for (int r = 0; r < rs.rows.size(); ++r) {
                QVERIFY(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s)
                            .match(cell(rs, u"QOR_update"_s, r).toString())
                            .hasMatch());
                QVERIFY(!cell(rs, u"QOR_user"_s, r).toString().isEmpty());
                QCOMPARE(cell(rs, u"plan_fakt"_s, r).toInt(), 0); // this year is still the plan
            }
        }
        QCOMPARE(total > 0, rows);
        QCOMPARE(backend.query(marksOfEntry(id)).rows[0][0].toInt() > 0, marks);
    }

    // Fractional hours, kinds of hours, grade sheets, plan and fact.
    void loadRowContent()
    {
        const Sqlite db(m_demo);
        QVERIFY(db.count(u"SELECT COUNT(*) FROM MIVO WHERE prov_reyt <> CAST(prov_reyt AS INTEGER)"_s) > 0);
        QCOMPARE(db.count(u"SELECT COUNT(DISTINCT n_lk) FROM MIVO WHERE n_lk > 0 AND n_lk NOT IN (18, 36, 54)"_s), 0);
        QVERIFY(db.count(u"SELECT COUNT(DISTINCT id_type_chasov) FROM MIVO"_s) >= 2);
        QVERIFY(db.count(u"SELECT COUNT(*) FROM MIVO m JOIN educ_sh e ON e.id_educ_sh = m.id_educ_sh "
                         u"WHERE e.id_a_year < ? AND m.plan_fakt = 1"_s,
                         {demo::kCurrentYearId})
                > 0);
        // A teacher who has left is still in last year's load, but not in the
        // department's list.
        QVERIFY(
            db.count(u"SELECT COUNT(*) FROM MIVO m JOIN pps p ON p.id_teacher = m.id_teacher AND p.id_pps_kind = 5"_s)
            > 0);
        // Examiners belong to examination disciplines and existing load rows.
        QVERIFY(db.count(u"SELECT COUNT(*) FROM MIVO_examenator"_s) > 0);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM MIVO_examenator x JOIN educ_sh e ON e.id_educ_sh = x.id_educ_sh "
                          u"WHERE e.id_examination <> 1 OR x.id_MIVO NOT IN (SELECT id_mivo FROM MIVO WHERE "
                          u"id_educ_sh = x.id_educ_sh)"_s),
                 0);
    }

    // -- the department's teachers ---------------------------------------------------

    void teachersOfDepartment()
    {
        const Sqlite db(m_demo);
        Embedded backend(freshFolder());
        const ResultSet rs = backend.query(u"SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, 1)"_s);
        const QStringList names = column(rs, u"t_fio"_s);
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QCOMPARE(names.size(),
                 int(db.count(u"SELECT COUNT(DISTINCT id_teacher) FROM pps WHERE id_kafedra = 1 "
                              u"AND id_pps_kind < 4"_s)));
        const QStringList ids = column(rs, u"id_teacher"_s);
        // A part-timer from another department is in, a teacher who left is not.
        const QString partTimer
            = db.value(u"SELECT id_teacher FROM pps WHERE id_kafedra = 1 AND id_pps_kind = 2"_s).toString();
        const QString gone
            = db.value(u"SELECT id_teacher FROM pps WHERE id_kafedra = 1 AND id_pps_kind = 5"_s).toString();
        QVERIFY(!partTimer.isEmpty() && ids.contains(partTimer));
        QVERIFY(!gone.isEmpty() && !ids.contains(gone));
        QVERIFY(backend.query(u"SELECT id_teacher, t_fio FROM dbo.GetTFIO_with_pps(4, 99)"_s).rows.isEmpty());
        for (const QString& name : names)
            QVERIFY2(name.count(u' ') == 2, qPrintable(name));
    }

    // -- stored procedures -------------------------------------------------------------

    void procedureParameters_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("params");
        QTest::newRow("GET_USER") << u"sys_procedures"_s << u"GET_USER"_s
                                  << u"login,pwd,new_pwd,app,ip,host,login2,flag,len"_s;
        QTest::newRow("SP_discipline_educ_sh_select") << u"sys_procedures"_s << u"SP_discipline_educ_sh_select"_s
                                                      << u"id_a_year,id_kafedra,id_semester,id_faculty"_s;
        QTest::newRow("SP_discipline_educ_sh_select_kpv")
            << u"sys_procedures"_s << u"SP_discipline_educ_sh_select_kpv"_s
            << u"id_a_year,id_kafedra,id_semester,id_faculty"_s;
        QTest::newRow("SP_Group_all") << u"sys_procedures"_s << u"SP_Group_all"_s << u"id_educ_sh,id_teacher"_s;
        QTest::newRow("CreateGroupsMIVO")
            << u"sys_procedures"_s << u"CreateGroupsMIVO"_s << u"id_educ_sh,id_teacher,id_group,QOR_user"_s;
        QTest::newRow("UpdateGroupsMIVO_n_lk")
            << u"sys_procedures"_s << u"UpdateGroupsMIVO_n_lk"_s << u"id_educ_sh,id_teacher,id_group,QOR_user,n_lk"_s;
        QTest::newRow("GetKPVMIVO") << u"sys_procedures"_s << u"GetKPVMIVO"_s
                                    << u"id_kafedra,id_a_year,id_w_s,id_discipline,id_teacher,id_examination,id_o_z,"
                                       u"kredit,id_f_educ,id_faculty,id_semester,id_educ_sh"_s;
        QTest::newRow("SP_insert_MIVOkrdt_MIVO_krdt_kolst")
            << u"sys_procedures"_s << u"SP_insert_MIVOkrdt_MIVO_krdt_kolst"_s
            << u"id_educ_sh,id_a_year,id_w_s,id_semester,id_kafedra,id_teacher,id_discipline,kredit,"
               u"id_vid_zaniatiy,subgroup,QOR_user,id_examination,plan_fakt,id_o_z,id_f_educ,id_ebe_var,"
               u"dop_potokname,id_faculty"_s;
        QTest::newRow("GetTFIO_with_pps") << u"sys_functions"_s << u"GetTFIO_with_pps"_s << u"kind_below,id_kafedra"_s;
    }
    void procedureParameters()
    {
        QFETCH(QString, table);
        QFETCH(QString, name);
        QFETCH(QString, params);
        const Sqlite db(m_demo);
        const auto rows = db.rows(u"SELECT params, body FROM "_s + table + u" WHERE name = ?"_s, {name});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), params);
        QVERIFY(!rows[0][1].toString().trimmed().isEmpty());
    }

    // The add-groups and change-lecture-hours dialogs of a lecturer whose
    // stream lacks one group of the discipline.
    void streamGroupProcedures()
    {
        const QString folder = freshFolder();
        const Sqlite db(file(folder));
        Embedded backend(folder);
        const qint64 entry = entryId(db, 7, 1, u"Факультетская терапия"_s);
        const QString lecturer
            = db.value(u"SELECT id_teacher FROM MIVO WHERE id_educ_sh = ? AND n_lk > 0"_s, {entry}).toString();
        QVERIFY(!lecturer.isEmpty());
        const QString candidates
            = u"EXEC [dbo].[SP_Group_all]  @id_educ_sh ="_s + n(entry) + u" ,@id_teacher="_s + lecturer;
        const ResultSet before = backend.query(candidates);
        QVERIFY(before.columnIndex(u"id_group"_s) >= 0);
        QCOMPARE(column(before, u"p20"_s), QStringList {u"Л-403"_s});
        const QString group = cell(before, u"id_group"_s).toString();
        const double lectures
            = db.value(u"SELECT MAX(n_lk) FROM MIVO WHERE id_educ_sh = ? AND id_teacher = ?"_s, {entry, lecturer})
                  .toDouble();
        QCOMPARE(lectures, 36.0);

        const QString create = u"EXEC [CreateGroupsMIVO]  @id_educ_sh ="_s + n(entry) + u" ,@id_teacher ="_s + lecturer
            + u" ,@id_group ="_s + group + u" ,@QOR_user='tester'"_s;
        backend.execute(create);
        backend.execute(create); // twice: still one row
        const auto added
            = db.rows(u"SELECT n_lk, QOR_user, QOR_update FROM MIVO WHERE id_educ_sh = ? AND id_teacher = ? "
                      u"AND id_group = ?"_s,
                      {entry, lecturer, group});
        QCOMPARE(added.size(), 1);
        QCOMPARE(added[0][0].toDouble(), lectures);
        QCOMPARE(added[0][1].toString(), u"tester"_s);
        QVERIFY(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s)
                    .match(added[0][2].toString())
                    .hasMatch());
        QVERIFY(backend.query(candidates).rows.isEmpty());
        // The groups the dialog lists on the right now hold all three.
        const ResultSet own = backend.query(
            u"SELECT dbo.MIVO.id_group, dbo.[group].p20 FROM dbo.MIVO INNER JOIN dbo.[group] ON dbo.MIVO.id_group = "
            u"dbo.[group].id_group WHERE dbo.MIVO.id_educ_sh ="_s
            + n(entry) + u" AND dbo.MIVO.id_teacher ="_s + lecturer
            + u" GROUP BY dbo.MIVO.id_group, dbo.[group].id_sub_group_int, dbo.[group].p20 ORDER BY "
              u"dbo.[group].id_sub_group_int"_s);
        QCOMPARE(column(own, u"p20"_s), (QStringList {u"Л-401"_s, u"Л-402"_s, u"Л-403"_s}));

        // New lecture hours for one group of the stream.
        const QString other = db.value(u"SELECT id_group FROM MIVO WHERE id_educ_sh = ? AND id_teacher = ? AND "
                                       u"id_group <> ? AND n_lk > 0"_s,
                                       {entry, lecturer, group})
                                  .toString();
        const qint64 before15 = db.count(u"SELECT COUNT(*) FROM MIVO WHERE n_lk = 1.5"_s);
        backend.execute(u"EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh ="_s + n(entry) + u" ,@id_teacher ="_s + lecturer
                        + u" ,@id_group ="_s + group + u" ,@QOR_user='tester2'"_s + u" ,@n_lk=1.5"_s);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM MIVO WHERE n_lk = 1.5"_s), before15 + 1);
        QCOMPARE(db.rows(u"SELECT n_lk, QOR_user FROM MIVO WHERE id_educ_sh = ? AND id_teacher = ? AND id_group = ?"_s,
                         {entry, lecturer, group})[0],
                 (QVariantList {1.5, u"tester2"_s}));
        QCOMPARE(db.value(u"SELECT MAX(n_lk) FROM MIVO WHERE id_educ_sh = ? AND id_teacher = ? AND id_group = ?"_s,
                          {entry, lecturer, other})
                     .toDouble(),
                 lectures);
    }

    // New lecture hours go to the teacher's rows with the lectures (plan and
    // fact), not to a practical row of the same group.
    void lectureHoursChangeTheLectureRow()
    {
        const QString folder = freshFolder();
        const Sqlite db(file(folder));
        Embedded backend(folder);
        // A lecture row of last year with its row of the fact.
        const auto pair
            = db.rows(u"SELECT a.id_educ_sh, a.id_teacher, a.id_group, a.id_mivo, b.id_mivo FROM MIVO a "
                      u"JOIN MIVO b ON b.id_educ_sh = a.id_educ_sh AND b.id_teacher = a.id_teacher "
                      u"AND b.id_group = a.id_group AND b.plan_fakt = 1 AND b.n_lk = a.n_lk "
                      u"WHERE a.n_lk > 0 AND a.n_pr IS NULL AND a.plan_fakt = 0 AND (SELECT COUNT(*) FROM MIVO c "
                      u"WHERE c.id_educ_sh = a.id_educ_sh AND c.id_teacher = a.id_teacher AND "
                      u"c.id_group = a.id_group) = 2 ORDER BY a.id_mivo LIMIT 1"_s);
        QCOMPARE(pair.size(), 1);
        // Give the lecturer a practical row of the same group as well.
        db.rows(u"INSERT INTO MIVO (id_educ_sh, id_teacher, id_group, n_lk, n_pr) VALUES (?, ?, ?, 0, 36)"_s,
                {pair[0][0], pair[0][1], pair[0][2]});
        backend.execute(u"EXEC [UpdateGroupsMIVO_n_lk]  @id_educ_sh ="_s + pair[0][0].toString() + u" ,@id_teacher ="_s
                        + pair[0][1].toString() + u" ,@id_group ="_s + pair[0][2].toString() + u" ,@QOR_user='tester'"_s
                        + u" ,@n_lk=20"_s);
        const auto rows
            = db.rows(u"SELECT id_mivo, n_lk FROM MIVO WHERE id_educ_sh = ? AND id_teacher = ? AND id_group = ? "
                      u"ORDER BY id_mivo"_s,
                      {pair[0][0], pair[0][1], pair[0][2]});
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0][0], pair[0][3]);
        QCOMPARE(rows[0][1].toDouble(), 20.0);
        QCOMPARE(rows[1][0], pair[0][4]);
        QCOMPARE(rows[1][1].toDouble(), 20.0);
        QCOMPARE(rows[2][1].toDouble(), 0.0);
    }

    // The elective window down to a teacher's streams, and a new stream.
    void electiveStreams()
    {
        const QString folder = freshFolder();
        const Sqlite db(file(folder));
        Embedded backend(folder);
        const int year = demo::kCurrentYearId;
        const ResultSet disciplines = backend.query(disciplineList(year, 1, 8, 1, true));
        QCOMPARE(column(disciplines, u"discipline"_s), QStringList {u"Основы доказательной медицины"_s});
        for (const QString& c : {u"id_f_educ"_s, u"o_z"_s, u"Krdt"_s})
            QVERIFY2(disciplines.columnIndex(c) >= 0, qPrintable(c));
        QCOMPARE(cell(disciplines, u"o_z"_s).toInt(), 0);
        QCOMPARE(cell(disciplines, u"id_f_educ"_s).toInt(), 1);
        QCOMPARE(cell(backend.query(disciplineList(year, 1, 9, 1, true)), u"Krdt"_s).toDouble(), 2.5);
        const QString entry = cell(disciplines, u"id_educ_sh"_s).toString();
        const QString discipline = cell(disciplines, u"id_discipline"_s).toString();

        // The teachers with streams of this discipline, and their streams.
        const auto teachers
            = db.rows(u"SELECT DISTINCT id_teacher FROM MIVOkrdt WHERE id_a_year = ? AND id_kafedra = 1 "
                      u"AND id_discipline = ? ORDER BY id_teacher"_s,
                      {year, discipline});
        QVERIFY(teachers.size() >= 2);
        int registeredStreams = 0, emptyStreams = 0;
        for (const auto& t : teachers) {
            const QString teacher = t[0].toString();
            const ResultSet streams = backend.query(
                u"EXEC GetKPVMIVO   @id_kafedra = 1, @id_a_year = "_s + n(year) + u", @id_w_s = 2, @id_discipline = "_s
                + discipline + u", @id_teacher = "_s + teacher + u", @id_examination = 2, @id_o_z = 0, @kredit = 2"
                + u", @id_f_educ =1, @id_faculty =1, @id_semester =8, @id_educ_sh ="_s + entry);
            QVERIFY(!streams.rows.isEmpty());
            for (int r = 0; r < streams.rows.size(); ++r) {
                const int number = cell(streams, u"subGroup"_s, r).toInt();
                QCOMPARE(number, r + 1);
                const QString name = cell(streams, u"subgroup_name"_s, r).toString();
                QVERIFY2(name.startsWith(u"Поток %1 — "_s.arg(number)) && name.size() <= 30, qPrintable(name));
                const int registered
                    = backend
                          .query(registeredStudents(number, year, discipline.toLongLong(), teacher.toLongLong(), 2, 2))
                          .rows[0][0]
                          .toInt();
                (registered > 0 ? registeredStreams : emptyStreams) += 1;
                // The elective grid of the stream has rows.
                QVERIFY(!backend
                             .query(u"SELECT *  FROM mivoKrdt Where id_w_s =2 AND id_discipline ="_s + discipline
                                    + u" AND kredit =2 AND id_teacher ="_s + teacher + u" AND id_a_year = "_s + n(year)
                                    + u" AND id_kafedra =1 AND id_examination =2 AND subGroup ="_s + n(number)
                                    + u" AND id_o_z =0 AND id_f_educ =1"_s)
                             .rows.isEmpty());
            }
        }
        QVERIFY(registeredStreams > 0);
        QVERIFY(emptyStreams > 0); // a stream no student has registered for yet: it may be deleted

        // A new stream of a teacher of the department without one.
        const QString teacher
            = db.value(u"SELECT id_teacher FROM pps WHERE id_kafedra = 1 AND id_pps_kind = 1 AND id_teacher "
                       u"NOT IN (SELECT id_teacher FROM MIVOkrdt WHERE id_discipline = ?)"_s,
                       {discipline})
                  .toString();
        QVERIFY(!teacher.isEmpty());
        const QString create = u"EXEC [dbo].[SP_insert_MIVOkrdt_MIVO_krdt_kolst]   @id_educ_sh ="_s + entry
            + u", @id_a_year ="_s + n(year) + u", @id_w_s =2, @id_semester =8, @id_kafedra =1"_s + u", @id_teacher ="_s
            + teacher + u", @id_discipline ="_s + discipline + u", @kredit =2"_s
            + u", @id_vid_zaniatiy =2, @subgroup =1, @QOR_user ='tester', @id_examination =2"_s
            + u", @plan_fakt =0, @id_o_z = 0, @id_f_educ =1, @id_ebe_var =2"_s
            + u", @dop_potokname ='Леч1, 4-курс, 1,2,3,4,5 -группа', @id_faculty =1"_s;
        backend.execute(create);
        const auto made = db.rows(u"SELECT id_mivoKrdt, id_semester, id_vid_zaniatiy, QOR_user, dop_potokname, kredit "
                                  u"FROM MIVOkrdt WHERE id_teacher = ? AND id_discipline = ?"_s,
                                  {teacher, discipline});
        QCOMPARE(made.size(), 1);
        QCOMPARE(made[0].mid(1), (QVariantList {8, 2, u"tester"_s, u"Леч1, 4-курс, 1,2,3,4,5 -группа"_s, 2.0}));
        const auto counts
            = db.rows(u"SELECT id_faculty, kol_b, kol_k, subgroup, id_teacher, id_w_s FROM MIVO_krdt_kolst "
                      u"WHERE id_mivokrdt = ?"_s,
                      {made[0][0]});
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts[0], (QVariantList {1, 0, 0, 1, teacher.toInt(), 2}));
        const ResultSet streams = backend.query(
            u"EXEC GetKPVMIVO   @id_kafedra = 1, @id_a_year = "_s + n(year) + u", @id_w_s = 2, @id_discipline = "_s
            + discipline + u", @id_teacher = "_s + teacher + u", @id_examination = 2, @id_o_z = 0, @kredit = 2"
            + u", @id_f_educ =1, @id_faculty =1, @id_semester =8, @id_educ_sh ="_s + entry);
        QCOMPARE(column(streams, u"subGroup"_s), QStringList {u"1"_s});
        QCOMPARE(cell(streams, u"subgroup_name"_s).toString(), u"Поток 1 — Леч1, 4-курс, 1,2,3…"_s);

        // The same number again, or an entry that is not an elective, is
        // refused and leaves nothing behind.
        QVERIFY(backend.refusal(create).contains(u"уже есть"_s));
        QString regular = create;
        regular.replace(u"@id_educ_sh ="_s + entry,
                        u"@id_educ_sh ="_s + n(entryId(db, 7, 1, u"Факультетская терапия"_s)));
        regular.replace(u"@subgroup =1"_s, u"@subgroup =7"_s);
        QVERIFY(backend.refusal(regular).contains(u"не найдена"_s));
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM MIVOkrdt WHERE id_teacher = ? AND id_discipline = ?"_s,
                          {teacher, discipline}),
                 1);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM MIVO_krdt_kolst WHERE id_teacher = ? AND id_discipline = ?"_s,
                          {teacher, discipline}),
                 1);
    }

    // Specialities of a faculty with both forms of study, as the elective
    // window lists them.
    void specialitiesOfFaculty()
    {
        Embedded backend(freshFolder());
        const ResultSet rs = backend.query(
            u"SELECT dbo.specialityV.id_speciality, ISNULL(dbo.specialityV.[p25-1], '') + ' ' + dbo.specialityV.p25_2 "
            u"AS speciality, dbo.specialityV.p25_2, dbo.specialityV.id_f_educ, dbo.specialityV.id_faculty, dbo.g_s.o_z "
            u"FROM dbo.specialityV INNER JOIN dbo.g_s ON dbo.specialityV.id_speciality = dbo.g_s.id_speciality GROUP "
            u"BY "
            u"dbo.specialityV.id_speciality, ISNULL(dbo.specialityV.[p25-1], '') + ' ' + dbo.specialityV.p25_2, "
            u"dbo.specialityV.p25_2, dbo.specialityV.id_f_educ, dbo.specialityV.id_faculty, dbo.g_s.o_z HAVING "
            u"dbo.specialityV.id_faculty =4 ORDER BY speciality"_s);
        QCOMPARE(rs.rows.size(), 2);
        QCOMPARE(column(rs, u"o_z"_s), (QStringList {u"0"_s, u"1"_s}));
        QCOMPARE(cell(rs, u"speciality"_s).toString(), u"33.05.01 Фармация"_s);
    }

    // -- the generator ---------------------------------------------------------------------

    void refusesToOverwrite()
    {
        const QString f = m_dir.filePath(u"existing.sqlite"_s);
        {
            QFile out(f);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("not a database");
        }
        demo::DemoOptions options;
        options.today = kToday;
        QVERIFY_THROWS_EXCEPTION(DbError, demo::createDemoDatabase(f, options));
        QFile in(f);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), QByteArray("not a database"));
        in.close();
        QVERIFY(!QFile::exists(f + u".part"_s));

        options.overwrite = true;
        demo::createDemoDatabase(f, options);
        QCOMPARE(Sqlite(f).count(u"SELECT COUNT(*) FROM QOR_login"_s), 7);
    }

    void progressIsReported()
    {
        QList<int> percents;
        demo::DemoOptions options;
        options.today = kToday;
        demo::createDemoDatabase(m_dir.filePath(u"progress.sqlite"_s), options, [&](int percent, const QString& stage) {
            QVERIFY(!stage.isEmpty());
            percents << percent;
        });
        QVERIFY(percents.size() > 3);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100);
    }

    void consistency_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("volume");
        QTest::newRow("small demo") << 0 << 1.0;
        QTest::newRow("large, in miniature") << 1 << 0.02;
    }
    // Every key points at a row, every load row's group studies its
    // discipline, every mark is given by a teacher with load of the entry.
    void consistency()
    {
        QFETCH(int, scale);
        QFETCH(double, volume);
        const QString f = m_dir.filePath(u"consistency-%1.sqlite"_s.arg(scale));
        demo::DemoOptions options;
        options.scale = scale;
        options.volume = volume;
        options.seed = 77;
        options.today = kToday;
        options.overwrite = true;
        demo::createDemoDatabase(f, options);
        const Sqlite db(f);

        const QStringList orphans = {
            u"SELECT COUNT(*) FROM MIVO WHERE id_educ_sh NOT IN (SELECT id_educ_sh FROM educ_sh) OR id_teacher NOT IN "
            u"(SELECT id_teacher FROM t_fio) OR id_group NOT IN (SELECT id_group FROM [group])"_s,
            u"SELECT COUNT(*) FROM educ_sh e WHERE e.id_a_year NOT IN (SELECT id_a_year FROM a_year) OR e.id_kafedra "
            u"NOT IN "
            u"(SELECT id_kafedra FROM Kafedra) OR e.id_semester NOT IN (SELECT id_semester FROM semester) OR "
            u"e.id_discipline NOT IN (SELECT id_discipline FROM discipline) OR e.id_faculty NOT IN (SELECT id_faculty "
            u"FROM speciality WHERE id_speciality = e.id_speciality)"_s,
            u"SELECT COUNT(*) FROM educ_sh WHERE id_discipline_modul__fak_rate IS NOT NULL AND "
            u"id_discipline_modul__fak_rate NOT IN (SELECT id_discipline_modul__fak_rate FROM discipline_modul__fak_rate)"_s,
            // a load row's group is one of the groups of its entry
            u"SELECT COUNT(*) FROM MIVO m JOIN educ_sh e ON e.id_educ_sh = m.id_educ_sh JOIN semester s ON "
            u"s.id_semester = "
            u"e.id_semester WHERE NOT EXISTS (SELECT 1 FROM g_s JOIN g_r_y r ON r.id_group = g_s.id_group WHERE "
            u"g_s.id_group = m.id_group AND g_s.id_speciality = e.id_speciality AND r.id_a_year = e.id_a_year AND "
            u"r.id_rate = s.id_rate)"_s,
            u"SELECT COUNT(*) FROM mark_mag k WHERE k.id_student NOT IN (SELECT id_student FROM student) OR NOT EXISTS "
            u"(SELECT 1 FROM MIVO m WHERE m.id_educ_sh = k.id_educ_sh AND m.id_teacher = k.id_teacher)"_s,
            u"SELECT COUNT(*) FROM MIVO_examenator WHERE id_MIVO NOT IN (SELECT id_mivo FROM MIVO) OR id_teacher NOT "
            u"IN "
            u"(SELECT id_teacher FROM t_fio)"_s,
            u"SELECT COUNT(*) FROM DisciplineForStudent d WHERE d.id_student NOT IN (SELECT id_student FROM student) "
            u"OR "
            u"d.id_teacher NOT IN (SELECT id_teacher FROM t_fio) OR NOT EXISTS (SELECT 1 FROM MIVOkrdt k WHERE "
            u"k.id_teacher = d.id_teacher AND k.id_discipline = d.id_discipline AND k.id_a_year = d.id_ins_year AND "
            u"k.subgroup = d.subgroup AND k.id_semester = d.id_ins_semester)"_s,
            u"SELECT COUNT(*) FROM MIVOkrdt k WHERE NOT EXISTS (SELECT 1 FROM educ_sh e WHERE e.isSelect = 1 AND "
            u"e.id_a_year = k.id_a_year AND e.id_kafedra = k.id_kafedra AND e.id_discipline = k.id_discipline AND "
            u"e.id_semester = k.id_semester AND e.Krdt = k.kredit AND e.id_examination = k.id_examination) OR "
            u"k.id_teacher NOT IN (SELECT id_teacher FROM pps WHERE id_kafedra = k.id_kafedra)"_s,
            u"SELECT COUNT(*) FROM MIVO_krdt_kolst c WHERE NOT EXISTS (SELECT 1 FROM MIVOkrdt k WHERE k.id_mivoKrdt = "
            u"c.id_mivokrdt AND k.id_teacher = c.id_teacher AND k.subgroup = c.subgroup AND k.id_discipline = "
            u"c.id_discipline) OR c.id_faculty NOT IN (SELECT id_faculty FROM faculty)"_s,
            u"SELECT COUNT(*) FROM movement_t WHERE id_student NOT IN (SELECT id_student FROM student) OR id_group NOT "
            u"IN "
            u"(SELECT id_group FROM [group])"_s,
            u"SELECT COUNT(*) FROM g_r_y WHERE id_group NOT IN (SELECT id_group FROM [group]) OR id_a_year NOT IN "
            u"(SELECT id_a_year FROM a_year)"_s,
            u"SELECT COUNT(*) FROM g_s WHERE id_group NOT IN (SELECT id_group FROM [group]) OR id_speciality NOT IN "
            u"(SELECT id_speciality FROM speciality)"_s,
            u"SELECT COUNT(*) FROM pps WHERE id_teacher NOT IN (SELECT id_teacher FROM t_fio) OR id_kafedra NOT IN "
            u"(SELECT id_kafedra FROM Kafedra)"_s,
            u"SELECT COUNT(*) FROM QORTeacher WHERE id_teacher NOT IN (SELECT id_teacher FROM t_fio)"_s,
            u"SELECT COUNT(*) FROM User_Kafedra WHERE id_kafedra NOT IN (SELECT id_kafedra FROM Kafedra)"_s,
            // a load row's teacher works for the entry's department
            u"SELECT COUNT(*) FROM MIVO m JOIN educ_sh e ON e.id_educ_sh = m.id_educ_sh WHERE m.id_teacher NOT IN "
            u"(SELECT id_teacher FROM pps WHERE id_kafedra = e.id_kafedra)"_s,
        };
        for (const QString& sql : orphans)
            QVERIFY2(db.count(sql) == 0, qPrintable(sql));

        QCOMPARE(db.count(u"SELECT COUNT(*) FROM a_year WHERE is_current = 1"_s), 1);
        QCOMPARE(db.count(u"SELECT COUNT(*) FROM QOR_login"_s), 7);
        for (const QString& table : {u"MIVO"_s, u"mark_mag"_s, u"DisciplineForStudent"_s, u"MIVOkrdt"_s,
                                     u"MIVO_krdt_kolst"_s, u"MIVO_examenator"_s, u"MIVO_gr_kolst"_s})
            QVERIFY2(db.count(u"SELECT COUNT(*) FROM "_s + table) > 0, qPrintable(table));
        QVERIFY(db.count(u"SELECT COUNT(*) FROM educ_sh WHERE isSelect = 1"_s) > 0);
        QVERIFY(db.count(u"SELECT COUNT(*) FROM educ_sh WHERE Krdt = 2.5"_s) > 0);

        // Every index of the schema is there (they are made after the rows).
        const auto indexes = db.rows(u"SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'ix_%'"_s);
        QFile schema(u":/embedded/schema.sql"_s);
        QVERIFY(schema.open(QIODevice::ReadOnly));
        const qsizetype declared = QString::fromUtf8(schema.readAll()).count(u"CREATE INDEX"_s);
        QVERIFY(declared > 10);
        QCOMPARE(indexes.size(), declared);
        QVERIFY(db.count(u"SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"_s) == 1);
    }

    void sameSeedSameDatabase()
    {
        auto make = [this](quint32 seed, const QString& name) {
            const QString f = m_dir.filePath(name);
            demo::DemoOptions options;
            options.scale = 1;
            options.volume = 0.01;
            options.seed = seed;
            options.today = kToday;
            options.overwrite = true;
            demo::createDemoDatabase(f, options);
            return f;
        };
        // Tables whose rows differ between two files, compared in SQL.
        auto differing = [](const QString& a, const QString& b) {
            const Sqlite db(a);
            db.rows(u"ATTACH DATABASE ? AS other"_s, {b});
            QStringList out;
            for (const QString& table :
                 {u"t_fio"_s, u"student"_s, u"movement_t"_s, u"educ_sh"_s, u"MIVO"_s, u"MIVO_examenator"_s,
                  u"mark_mag"_s, u"DisciplineForStudent"_s, u"MIVOkrdt"_s, u"MIVO_krdt_kolst"_s, u"MIVO_gr_kolst"_s}) {
                const QString t = u"["_s + table + u"]"_s;
                const qint64 diff = db.count(u"SELECT COUNT(*) FROM (SELECT * FROM main."_s + t
                                             + u" EXCEPT SELECT * FROM other."_s + t + u")"_s)
                    + db.count(u"SELECT COUNT(*) FROM (SELECT * FROM other."_s + t + u" EXCEPT SELECT * FROM main."_s
                               + t + u")"_s);
                if (diff > 0)
                    out << table;
            }
            db.rows(u"DETACH DATABASE other"_s);
            return out;
        };
        const QString first = make(5, u"seed5a.sqlite"_s);
        QVERIFY(Sqlite(first).count(u"SELECT COUNT(*) FROM mark_mag"_s) > 1000);
        QCOMPARE(differing(first, make(5, u"seed5b.sqlite"_s)), QStringList());
        const QStringList other = differing(first, make(6, u"seed6.sqlite"_s));
        QVERIFY(other.contains(u"t_fio"_s));
        QVERIFY(other.contains(u"MIVO"_s));
    }
};

QTEST_GUILESS_MAIN(TestDemoDatabase)
#include "test_demo_database.moc"
