#include "db/backend.h"
#include "db/db_error.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// SQL Server through QtSql's ODBC driver: FreeTDS on Linux, Microsoft's
// driver on Windows.
namespace mivo::db {

namespace {

QAtomicInteger<int> g_connectionNumber;

// A value for the ODBC connection string, braced so that ";" and "}" inside
// it survive ("}" is doubled inside braces).
QString braced(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString odbcDriverName()
{
    const QByteArray env = qgetenv("MIVO_ODBC_DRIVER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
#ifdef Q_OS_WIN
    return QStringLiteral("SQL Server");
#else
    return QStringLiteral("FreeTDS");
#endif
}

QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // The driver lists several diagnostic records joined by blanks; the
    // server's own message is what the user needs.
    return text;
}

int nativeCode(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

class SqlServerBackend final : public Backend {
public:
    SqlServerBackend()
        : m_name(QStringLiteral("mivo-mssql-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1)))
    {
    }
    ~SqlServerBackend() override { close(); }

    void open(const ConnectionParams& p) override
    {
        close();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        if (!db.isValid())
            throw DbError(QStringLiteral("Драйвер ODBC для Qt не установлен (QODBC)."));
        db.setDatabaseName(sqlServerOdbcConnectionString(p, odbcDriverName()));
        // A host that accepts and never answers would block for minutes.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=0"));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(errorText(e), nativeCode(e));
        }
        m_open = true;
    }

    void close() override
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_open = false;
    }

    bool isOpen() const override { return m_open; }

    ResultSet query(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        ResultSet rs;
        // A batch may begin with row counts (SET NOCOUNT OFF): take the first
        // result that has columns.
        while (!q.isSelect() && q.nextResult()) {
        }
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            rs.columns << rec.fieldName(i);
        const int n = rec.count();
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                QVariant v = q.value(i);
                if (v.isNull())
                    v = QVariant();
                row << std::move(v);
            }
            rs.rows << std::move(row);
        }
        return rs;
    }

    qint64 execute(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        return q.numRowsAffected();
    }

    qint64 insert(const QString& sql) override
    {
        QSqlQuery q = run(QStringLiteral("SET NOCOUNT ON; ") + sql + QStringLiteral("; SELECT CAST(SCOPE_IDENTITY() AS bigint)"));
        do {
            if (q.isSelect() && q.next())
                return q.value(0).toLongLong();
        } while (q.nextResult());
        throw DbError(QStringLiteral("Сервер не вернул ключ добавленной записи."));
    }

    QString kind() const override { return QStringLiteral("SQL Server"); }

private:
    QSqlQuery run(const QString& sql)
    {
        if (!m_open)
            throw DbError(QStringLiteral("Соединение с сервером закрыто."));
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            const QSqlError e = q.lastError();
            throw DbError(errorText(e), nativeCode(e));
        }
        return q;
    }

    QString m_name;
    bool m_open = false;
};

} // namespace

QString sqlServerOdbcConnectionString(const ConnectionParams& p, const QString& driver)
{
    // The server may be "host", "host,port" or "host\instance"; braced like
    // every value, so that a ";" in it cannot add a key of its own.
    QString cs = QStringLiteral("DRIVER={%1};Server=%2;Database=%3;UID=%4;PWD=%5;")
                     .arg(driver, braced(p.server), braced(p.catalogue), braced(p.user), braced(p.password));
#ifdef Q_OS_WIN
    cs += QStringLiteral("Encrypt=no;");
#else
    cs += QStringLiteral("PacketSize=4096;Encryption=off;TDS_Version=7.4;ClientCharset=UTF-8;");
#endif
    return cs;
}

std::unique_ptr<Backend> makeSqlServerBackend()
{
    return std::make_unique<SqlServerBackend>();
}

} // namespace mivo::db
