#include "db/backend.h"
#include "db/db_error.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <vector>

// SQL Server through QtSql's ODBC driver: FreeTDS on Linux, Microsoft's
// driver on Windows.
namespace mivo::db {

namespace {

QAtomicInteger<int> g_connectionNumber;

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

// A value for the ODBC connection string, braced so that ";" inside it
// survives. Microsoft's drivers read "}}" inside braces as one "}"; FreeTDS
// does not undouble it and ends the value at the first "}" followed by ";"
// or by the end, so there "}" goes in as it is and "};" cannot be given.
QString braced(const QString& value, const QString& driver)
{
    QString v = value;
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive)) {
        if (v.contains(QLatin1String("};")))
            throw DbError(QStringLiteral("Драйвер ODBC FreeTDS не может передать серверу значение, в котором за «}» "
                                         "следует «;»: измените имя пользователя или пароль."));
    } else {
        v.replace(QLatin1Char('}'), QLatin1String("}}"));
    }
    return QLatin1Char('{') + v + QLatin1Char('}');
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

// The driver's diagnostic records of a statement: their texts and the first
// native error number.
DbError odbcError(SQLHANDLE statement)
{
    QStringList texts;
    int native = 0;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER code = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, i, state, &code, message,
                                           SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        if (i == 1)
            native = int(code);
        texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(message),
                                    std::min<qsizetype>(length, qsizetype(std::size(message)) - 1));
    }
    if (texts.isEmpty())
        texts << QStringLiteral("Ошибка драйвера ODBC при чтении результата запроса.");
    return DbError(texts.join(QLatin1Char(' ')), native);
}

// One value of the current row, typed by the column's SQL type; NULL as a
// null QVariant. Text of any length is read in pieces as UTF-16.
QVariant readValue(SQLHANDLE h, SQLUSMALLINT column, SQLSMALLINT type, SQLSMALLINT scale)
{
    SQLLEN indicator = 0;
    auto get = [&](SQLSMALLINT target, void* buffer, SQLLEN size) {
        const SQLRETURN r = SQLGetData(h, column, target, buffer, size, &indicator);
        if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
            throw odbcError(h);
        return r;
    };
    switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER: {
        SQLINTEGER v = 0;
        get(SQL_C_SLONG, &v, sizeof v);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(int(v));
    }
    case SQL_BIGINT: {
        SQLBIGINT v = 0;
        get(SQL_C_SBIGINT, &v, sizeof v);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(v));
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        if (scale == 0) {
            SQLBIGINT v = 0;
            get(SQL_C_SBIGINT, &v, sizeof v);
            return indicator == SQL_NULL_DATA ? QVariant() : QVariant(qlonglong(v));
        }
        [[fallthrough]];
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        double v = 0;
        get(SQL_C_DOUBLE, &v, sizeof v);
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant(v);
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: // the ODBC 2 codes, which QtSql's driver asks for
    case SQL_DATE:
    case SQL_TIME: {
        SQL_TIMESTAMP_STRUCT t = {};
        get(SQL_C_TYPE_TIMESTAMP, &t, sizeof t);
        if (indicator == SQL_NULL_DATA)
            return {};
        const QDate date(t.year, t.month, t.day);
        const QTime time(t.hour, t.minute, t.second, int(t.fraction / 1000000));
        if (type == SQL_TYPE_DATE || type == SQL_DATE)
            return date;
        if (type == SQL_TYPE_TIME || type == SQL_TIME)
            return time;
        return QDateTime(date, time);
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            if (get(SQL_C_BINARY, buffer, sizeof buffer) == SQL_NO_DATA)
                break;
            if (indicator == SQL_NULL_DATA)
                return {};
            const bool full = indicator == SQL_NO_TOTAL || indicator > SQLLEN(sizeof buffer);
            bytes.append(buffer, full ? qsizetype(sizeof buffer) : qsizetype(indicator));
            if (!full)
                break;
        }
        return bytes;
    }
    default: {
        QString text = QStringLiteral("");
        SQLWCHAR buffer[2048];
        constexpr SQLLEN kBytes = sizeof buffer;
        for (;;) {
            if (get(SQL_C_WCHAR, buffer, kBytes) == SQL_NO_DATA)
                break;
            if (indicator == SQL_NULL_DATA)
                return {};
            // A full buffer holds its characters and a terminator.
            const bool full = indicator == SQL_NO_TOTAL || indicator >= kBytes;
            const qsizetype chars = full ? qsizetype(std::size(buffer)) - 1 : qsizetype(indicator / sizeof(SQLWCHAR));
            text.append(QStringView(reinterpret_cast<const char16_t*>(buffer), chars));
            if (!full)
                break;
        }
        return text;
    }
    }
}

void readRows(SQLHANDLE h, int columns, ResultSet& rs)
{
    std::vector<SQLSMALLINT> types(static_cast<size_t>(columns)), scales(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        SQLULEN size = 0;
        SQLSMALLINT nameLength = 0, nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(h, SQLUSMALLINT(i + 1), nullptr, 0, &nameLength, &types[size_t(i)], &size,
                                           &scales[size_t(i)], &nullable)))
            throw odbcError(h);
    }
    for (;;) {
        const SQLRETURN r = SQLFetch(h);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            throw odbcError(h);
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << readValue(h, SQLUSMALLINT(i + 1), types[size_t(i)], scales[size_t(i)]);
        rs.rows << std::move(row);
    }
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
        // The server may be "host", "host,port" or "host\instance".
        const QString driver = odbcDriverName();
        QString cs = QStringLiteral("DRIVER={%1};Server=%2;Database=%3;UID=%4;PWD=%5;")
                         .arg(driver, p.server, braced(p.catalogue, driver), braced(p.user, driver),
                              braced(p.password, driver));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        if (!db.isValid())
            throw DbError(QStringLiteral("Драйвер ODBC для Qt не установлен (QODBC)."));
#ifdef Q_OS_WIN
        cs += QStringLiteral("Encrypt=no;");
#else
        cs += QStringLiteral("PacketSize=4096;Encryption=off;TDS_Version=7.4;ClientCharset=UTF-8;");
#endif
        db.setDatabaseName(cs);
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
        if (rec.isEmpty())
            return rs;
        // The rows are read from the driver directly: QtSql reads text from
        // FreeTDS as 8-bit characters into a buffer of the column's declared
        // length, so a Cyrillic value longer than half of it (two bytes per
        // letter in UTF-8) came back cut or empty.
        const QVariant handle = q.result()->handle();
        if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(SQLHANDLE)))
            throw DbError(QStringLiteral("Драйвер ODBC не дал доступа к результату запроса."));
        readRows(*static_cast<const SQLHANDLE*>(handle.constData()), rec.count(), rs);
        return rs;
    }

    qint64 execute(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        return q.numRowsAffected();
    }

    qint64 insert(const QString& sql) override
    {
        // The key is SCOPE_IDENTITY() of the same batch. No session setting is
        // changed for it: a SET NOCOUNT ON here would stay in force on the
        // connection and hide the row counts of every later UPDATE and DELETE,
        // on which the optimistic checks rely. The INSERT's own count (and a
        // trigger's) come first; the key is the first result with columns.
        QSqlQuery q = run(sql + QStringLiteral("; SELECT CAST(SCOPE_IDENTITY() AS bigint)"));
        do {
            if (q.isSelect()) {
                // NULL: the INSERT added no row.
                if (q.next() && !q.value(0).isNull())
                    return q.value(0).toLongLong();
                break;
            }
        } while (q.nextResult());
        if (q.lastError().isValid())
            throw DbError(errorText(q.lastError()), nativeCode(q.lastError()));
        throw DbError(QStringLiteral("Сервер не вернул ключ добавленной записи: инструкция не добавила строку."));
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

std::unique_ptr<Backend> makeSqlServerBackend()
{
    return std::make_unique<SqlServerBackend>();
}

} // namespace mivo::db
