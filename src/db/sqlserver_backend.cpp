#include "db/backend.h"
#include "db/db_error.h"
#include "db/sqlserver_browser.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <iterator>
#include <vector>

// SQL Server through QtSql's ODBC driver: FreeTDS on Linux, Microsoft's
// driver on Windows.
namespace mivo::db {

namespace {

QAtomicInteger<int> g_connectionNumber;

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

// A diagnostic text without the driver's tags ("[FreeTDS][SQL Server]",
// "[Microsoft][ODBC Driver 17 for SQL Server][SQL Server]", "[unixODBC]"):
// what is left is the server's or the driver's own sentences, each once.
// The driver joins several records into one text, each behind its tags.
QString withoutDriverPrefix(const QString& text)
{
    static const QRegularExpression tags(
        QStringLiteral(R"((?:\[(?:FreeTDS|SQL Server|Microsoft|unixODBC|Driver Manager|ODBC[^\[\]]{0,60}|)"
                       R"(SQL Server Native Client[^\[\]]{0,20}|ODBC Driver \d+ for SQL Server)\]\s*)+)"));
    QStringList parts;
    for (const QString& part : QString(text).replace(tags, QStringLiteral("\n")).split(QLatin1Char('\n'))) {
        const QString p = part.trimmed();
        if (!p.isEmpty() && !parts.contains(p))
            parts << p;
    }
    return parts.join(QLatin1Char(' '));
}

QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    // The driver lists several diagnostic records joined by blanks; the
    // server's own message is what the user needs.
    return withoutDriverPrefix(text);
}

// The diagnostic records of a failed call on a handle: their texts (each
// without the driver's prefix, repeats left out), the first native error
// number and the first SQLSTATE.
struct Diagnostics {
    QStringList texts;
    int native = 0;
    QString state;
};

Diagnostics diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    Diagnostics d;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER code = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &code, message,
                                           SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        const QString stateText = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        if (d.state.isEmpty())
            d.state = stateText;
        if (d.native == 0 && code != 0)
            d.native = int(code);
        const QString text = withoutDriverPrefix(QString::fromUtf16(
            reinterpret_cast<const char16_t*>(message), std::min<qsizetype>(length, qsizetype(std::size(message)) - 1)));
        if (!text.isEmpty() && !d.texts.contains(text))
            d.texts << text;
    }
    return d;
}

DbError odbcError(SQLHANDLE statement)
{
    Diagnostics d = diagnostics(SQL_HANDLE_STMT, statement);
    if (d.texts.isEmpty())
        d.texts << QStringLiteral("Ошибка драйвера ODBC при чтении результата запроса.");
    return DbError(d.texts.join(QLatin1Char(' ')), d.native);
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

// The first word of a statement, in capitals.
QString firstWord(const QString& sql)
{
    qsizetype i = 0;
    while (i < sql.size() && (sql.at(i).isSpace() || sql.at(i) == QLatin1Char(';')))
        ++i;
    qsizetype j = i;
    while (j < sql.size() && (sql.at(j).isLetter() || sql.at(j) == QLatin1Char('_')))
        ++j;
    return sql.mid(i, j - i).toUpper();
}

// What one result of a batch was: rows, or the count of a statement.
struct BatchResult {
    bool hasColumns = false;
    ResultSet rows;
    qint64 count = -1;
};

// The error numbers and SQLSTATEs that say the user may simply try again.
constexpr int kLockTimeoutError = 1222;
constexpr int kDeadlockError = 1205;

bool isTimeout(const Diagnostics& d)
{
    // S1T00: the ODBC 2 name FreeTDS gives it on a connection QtSql opened.
    return d.state == QLatin1String("HYT00") || d.state == QLatin1String("HYT01") || d.state == QLatin1String("S1T00");
}

// The link to the server is gone (a restart, a dropped network, a laptop
// that slept): SQLSTATE class 08, or FreeTDS's own words for it.
bool isLostLink(const Diagnostics& d)
{
    if (d.state.startsWith(QLatin1String("08")))
        return true;
    for (const QString& t : d.texts)
        if (t.contains(QLatin1String("Write to the server failed"), Qt::CaseInsensitive)
            || t.contains(QLatin1String("Read from the server failed"), Qt::CaseInsensitive)
            || t.contains(QLatin1String("connection is dead"), Qt::CaseInsensitive))
            return true;
    return false;
}

const QString kNothingLost = QStringLiteral(
    "Ничего не потеряно: несохранённые изменения остались в окне, их можно сохранить ещё раз.");

class SqlServerBackend final : public Backend {
public:
    SqlServerBackend() : m_name(QStringLiteral("mivo-mssql-%1").arg(g_connectionNumber.fetchAndAddRelaxed(1))) { }
    ~SqlServerBackend() override { close(); }

    void open(const ConnectionParams& p) override
    {
        close();
        m_params = p;
        m_sessionSettings.clear();
        connect();
    }

    void close() override
    {
        m_open = false;
        m_lost = false;
        m_transactionLost = false;
        m_transactionDepth = 0;
        disconnect();
    }

    bool isOpen() const override { return m_open; }

    ResultSet query(const QString& sql) override
    {
        for (BatchResult& r : run(sql))
            if (r.hasColumns)
                return std::move(r.rows);
        return {};
    }

    qint64 execute(const QString& sql) override
    {
        // The count of an UPDATE, DELETE or INSERT is asked of the server in
        // the same batch. The driver's own figure is the first count the
        // batch reports, and a trigger on the table reports its statements'
        // counts before the firing statement's own: an audit trigger's
        // one-row INSERT would make a save that touched nothing look done.
        // @@ROWCOUNT after the statement is the statement's own count: the
        // statement completes, and sets it, after its AFTER triggers have
        // returned, and a trigger, like a procedure, does not leave its own
        // counts to its caller.
        if (!isCountedWrite(sql)) {
            for (const BatchResult& r : run(sql))
                if (!r.hasColumns && r.count >= 0)
                    return r.count;
            return -1;
        }
        return ownCount(run(sql + QStringLiteral("\n;SELECT @@ROWCOUNT")), 0);
    }

    qint64 insert(const QString& sql) override
    {
        // The key is SCOPE_IDENTITY() of the same batch: a trigger's own
        // INSERT into another table cannot change it (unlike @@IDENTITY). No
        // session setting is changed for it.
        const std::vector<BatchResult> results = run(sql + QStringLiteral("\n;SELECT CAST(SCOPE_IDENTITY() AS bigint)"));
        for (const BatchResult& r : results) {
            if (!r.hasColumns)
                continue;
            // NULL: the INSERT added no row.
            const QVariant key = r.rows.rows.value(0).value(0);
            if (!key.isNull())
                return key.toLongLong();
            break;
        }
        throw DbError(QStringLiteral("Сервер не вернул ключ добавленной записи: инструкция не добавила строку."));
    }

    qint64 updateAndRead(const QString& sql, const QString& readBack, ResultSet* row) override
    {
        // One batch: the UPDATE, its own count, the row as stored.
        std::vector<BatchResult> results = run(sql + QStringLiteral("\n;SELECT @@ROWCOUNT\n;") + readBack);
        const qint64 n = ownCount(results, 0);
        if (n == 1 && row) {
            int sets = 0;
            for (BatchResult& r : results)
                if (r.hasColumns && ++sets == 2) {
                    *row = std::move(r.rows);
                    break;
                }
        }
        return n;
    }

    QString kind() const override { return QStringLiteral("SQL Server"); }
    bool mayWait() const override { return true; }

private:
    static bool isCountedWrite(const QString& sql)
    {
        const QString w = firstWord(sql);
        return w == QLatin1String("UPDATE") || w == QLatin1String("DELETE") || w == QLatin1String("INSERT");
    }

    // The value of the index-th result with columns: the SELECT @@ROWCOUNT
    // that follows the statement.
    static qint64 ownCount(const std::vector<BatchResult>& results, int index)
    {
        int sets = 0;
        for (const BatchResult& r : results) {
            if (!r.hasColumns)
                continue;
            if (sets++ == index) {
                const QVariant v = r.rows.rows.value(0).value(0);
                bool ok = false;
                const qint64 n = v.toLongLong(&ok);
                if (ok && n >= 0)
                    return n;
                break;
            }
        }
        throw DbError(QStringLiteral("Сервер не сообщил, сколько строк изменила инструкция."));
    }

    void connect()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        if (!db.isValid())
            throw DbError(QStringLiteral("Драйвер ODBC для Qt не установлен (QODBC)."));
        ConnectionParams target = m_params;
        target.server = serverForDriver(m_params.server);
        db.setDatabaseName(sqlServerOdbcConnectionString(target, sqlServerDriverName()));
        // A host that accepts and never answers would block for minutes.
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5;SQL_ATTR_CONNECTION_TIMEOUT=0"));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw DbError(errorText(e), nativeCode(e));
        }
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || handle.metaType().sizeOf() != int(sizeof(SQLHANDLE))) {
            db = QSqlDatabase();
            disconnect();
            throw DbError(QStringLiteral("Драйвер ODBC не дал доступа к соединению."));
        }
        m_connection = *static_cast<const SQLHANDLE*>(handle.constData());
        m_open = true;
        try {
            // A wait for a row another session holds ends with error 1222
            // instead of lasting as long as the other session's transaction.
            runBatch(QStringLiteral("SET LOCK_TIMEOUT %1")
                         .arg(m_params.lockTimeout > 0 ? qint64(m_params.lockTimeout) * 1000 : qint64(-1)));
            // A session opened again gets the settings the program gave the
            // lost one (SET DATEFORMAT dmy after the login, among them).
            for (const auto& [option, statement] : m_sessionSettings)
                runBatch(statement);
        } catch (const DbError&) {
            m_open = false;
            disconnect();
            throw;
        }
    }

    void disconnect()
    {
        m_connection = nullptr;
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    std::vector<BatchResult> run(const QString& sql)
    {
        if (!m_open)
            throw DbError(QStringLiteral("Соединение с сервером закрыто."));
        const QString head = firstWord(sql);
        const bool endsTransaction = head == QLatin1String("ROLLBACK") || head == QLatin1String("COMMIT");
        if (m_lost) {
            if (m_transactionLost) {
                // The server rolled the transaction back when the link
                // broke: its remaining statements must not run in a new
                // session, one by one.
                if (endsTransaction)
                    m_transactionLost = false;
                if (head == QLatin1String("ROLLBACK"))
                    return {};
                throw DbError(QStringLiteral("Связь с сервером прервалась посреди действия, и сервер отменил его "
                                             "целиком: ничего из него не сохранено. ")
                              + kNothingLost);
            }
            reconnect();
        }
        std::vector<BatchResult> results = runBatch(sql);
        if (head == QLatin1String("BEGIN"))
            ++m_transactionDepth;
        else if (head == QLatin1String("COMMIT"))
            m_transactionDepth = std::max(0, m_transactionDepth - 1);
        else if (head == QLatin1String("ROLLBACK"))
            m_transactionDepth = 0;
        else if (head == QLatin1String("SET"))
            rememberSetting(sql);
        return results;
    }

    // One attempt to open the lost connection again, on the action after
    // the loss. The user is told when it worked; when it did not, the action
    // fails and the next one tries again.
    void reconnect()
    {
        disconnect();
        m_open = true; // run() may be called again after a failed attempt
        try {
            connect();
        } catch (const DbError& e) {
            m_open = true;
            throw DbError(QStringLiteral("Нет связи с сервером: %1\n\n%2 Повторите действие, когда связь появится.")
                              .arg(e.text(), kNothingLost),
                          e.nativeCode());
        }
        m_lost = false;
        if (notice)
            notice(QStringLiteral("Связь с сервером была потеряна и восстановлена. Если последнее действие перед "
                                  "этим не удалось, повторите его."));
    }

    void rememberSetting(const QString& sql)
    {
        const QStringList words = sql.simplified().split(QLatin1Char(' '));
        if (words.size() < 3 || words.at(1).startsWith(QLatin1Char('@')))
            return;
        const QString option = words.at(1).toUpper();
        if (option == QLatin1String("LOCK_TIMEOUT"))
            return; // the connection's own
        auto it = std::find_if(m_sessionSettings.begin(), m_sessionSettings.end(),
                               [&](const auto& p) { return p.first == option; });
        if (it != m_sessionSettings.end())
            it->second = sql;
        else
            m_sessionSettings.emplace_back(option, sql);
    }

    // Sends one batch on a statement handle of its own, bounded by the
    // statement timeout, and reads every result it returns.
    std::vector<BatchResult> runBatch(const QString& sql)
    {
        static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
        SQLHANDLE h = nullptr;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &h)))
            fail(diagnostics(SQL_HANDLE_DBC, m_connection), sql);
        struct Free {
            SQLHANDLE h;
            ~Free() { SQLFreeHandle(SQL_HANDLE_STMT, h); }
        } freeLater {h};
        if (m_params.statementTimeout > 0)
            SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_params.statementTimeout)), 0);
        std::vector<BatchResult> results;
        SQLRETURN r = SQLExecDirectW(h, const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())),
                                     SQLINTEGER(sql.size()));
        for (;;) {
            if (r == SQL_NO_DATA && results.empty()) {
                // The first statement was an UPDATE or DELETE that touched
                // no row; later results may follow.
                results.push_back({false, {}, 0});
            } else if (r == SQL_NO_DATA) {
                break;
            } else if (!SQL_SUCCEEDED(r)) {
                fail(diagnostics(SQL_HANDLE_STMT, h), sql);
            } else {
                BatchResult result;
                SQLSMALLINT columns = 0;
                if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns)))
                    fail(diagnostics(SQL_HANDLE_STMT, h), sql);
                if (columns > 0) {
                    result.hasColumns = true;
                    for (SQLSMALLINT i = 1; i <= columns; ++i) {
                        SQLWCHAR name[256] = {};
                        SQLSMALLINT length = 0, type = 0, scale = 0, nullable = 0;
                        SQLULEN size = 0;
                        SQLDescribeColW(h, SQLUSMALLINT(i), name, SQLSMALLINT(std::size(name)), &length, &type, &size,
                                        &scale, &nullable);
                        result.rows.columns << QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                                                  std::min<qsizetype>(length, std::size(name) - 1));
                    }
                    try {
                        readRows(h, columns, result.rows);
                    } catch (const DbError&) {
                        fail(diagnostics(SQL_HANDLE_STMT, h), sql);
                    }
                } else {
                    SQLLEN count = -1;
                    if (SQL_SUCCEEDED(SQLRowCount(h, &count)))
                        result.count = qint64(count);
                }
                results.push_back(std::move(result));
            }
            r = SQLMoreResults(h);
        }
        return results;
    }

    // Throws the error of a failed batch, in words the user can act on when
    // it is one of those after which trying again is all there is to do.
    [[noreturn]] void fail(const Diagnostics& d, const QString& sql)
    {
        const QString own = d.texts.isEmpty() ? QStringLiteral("Ошибка драйвера ODBC.") : d.texts.join(QLatin1Char(' '));
        if (isLostLink(d) || connectionDead()) {
            m_lost = true;
            if (m_transactionDepth > 0)
                m_transactionLost = true;
            m_transactionDepth = 0;
            const QString head = firstWord(sql);
            const bool write = head != QLatin1String("SELECT") && head != QLatin1String("SET");
            throw DbError(QStringLiteral("Связь с сервером прервалась.%1 %2 При следующем действии программа "
                                         "подключится к серверу заново.\n\nСообщение драйвера: %3")
                              .arg(write ? QStringLiteral(" Неизвестно, успел ли сервер выполнить последнее действие: "
                                                          "после восстановления связи обновите данные и проверьте.")
                                         : QString(),
                                   kNothingLost, own),
                          d.native);
        }
        if (isTimeout(d))
            throw DbError(QStringLiteral("Сервер не выполнил действие за %1 с, и оно прервано. %2 Повторите его; если "
                                         "оно снова не успеет, сообщите администратору базы данных.\n\nСообщение "
                                         "драйвера: %3")
                              .arg(m_params.statementTimeout)
                              .arg(kNothingLost, own),
                          d.native);
        if (d.native == kLockTimeoutError)
            throw DbError(QStringLiteral("Запись занята другим пользователем: сервер ждал её %1 с и не дождался. %2 "
                                         "Повторите действие чуть позже.\n\nСообщение сервера: %3")
                              .arg(m_params.lockTimeout)
                              .arg(kNothingLost, own),
                          d.native);
        if (d.native == kDeadlockError) {
            // The server rolled back the victim's transaction.
            m_transactionDepth = 0;
            throw DbError(QStringLiteral("Действие столкнулось с действием другого пользователя (взаимная блокировка), "
                                         "и сервер отменил его целиком. %1 Повторите действие.\n\nСообщение сервера: "
                                         "%2")
                              .arg(kNothingLost, own),
                          d.native);
        }
        throw DbError(own, d.native);
    }

    // The driver's own verdict on the link after a failure (FreeTDS's texts
    // for a dropped socket vary: "Unknown error" among them).
    bool connectionDead() const
    {
        if (!m_connection)
            return true;
        SQLUINTEGER dead = SQL_CD_FALSE;
        return SQL_SUCCEEDED(SQLGetConnectAttr(m_connection, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))
            && dead == SQL_CD_TRUE;
    }

    QString m_name;
    ConnectionParams m_params;
    SQLHANDLE m_connection = nullptr;
    bool m_open = false;
    // The link broke; the next statement opens the connection again.
    bool m_lost = false;
    // It broke inside a transaction, which the server then rolled back.
    bool m_transactionLost = false;
    int m_transactionDepth = 0;
    // SET statements the program sent, by option, in order: given again to
    // a session opened after a lost link.
    std::vector<std::pair<QString, QString>> m_sessionSettings;
};

} // namespace

QStringList installedOdbcDrivers()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR description[256];
    SQLWCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversW(env, direction, description, SQLSMALLINT(std::size(description)),
                                     &descriptionLength, attributes, SQLSMALLINT(std::size(attributes)),
                                     &attributesLength))) {
        const qsizetype length = std::clamp<qsizetype>(descriptionLength, 0, qsizetype(std::size(description)) - 1);
        names << QString::fromUtf16(reinterpret_cast<const char16_t*>(description), length);
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

QString preferredSqlServerDriver(const QStringList& installed)
{
    static const QRegularExpression numbered(QStringLiteral("^ODBC Driver (\\d+) for SQL Server$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString best;
    int bestVersion = 0;
    for (const QString& name : installed) {
        const QRegularExpressionMatch m = numbered.match(name.trimmed());
        if (m.hasMatch() && m.captured(1).toInt() > bestVersion) {
            bestVersion = m.captured(1).toInt();
            best = name.trimmed();
        }
    }
    return bestVersion > 0 ? best : QStringLiteral("SQL Server");
}

QString sqlServerDriverName()
{
    const QByteArray env = qgetenv("MIVO_ODBC_DRIVER");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
#ifdef Q_OS_WIN
    return preferredSqlServerDriver(installedOdbcDrivers());
#else
    return QStringLiteral("FreeTDS");
#endif
}

QString sqlServerOdbcConnectionString(const ConnectionParams& p, const QString& driver)
{
    // The server may be "host", "host,port" or "host\instance"; braced like
    // every value, so that a ";" in it cannot add a key of its own.
    QString cs = QStringLiteral("DRIVER={%1};Server=%2;Database=%3;UID=%4;PWD=%5;")
                     .arg(driver, braced(p.server, driver), braced(p.catalogue, driver), braced(p.user, driver),
                          braced(p.password, driver));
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
