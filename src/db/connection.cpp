#include "db/connection.h"

#include "db/db_error.h"

#include <QDateTime>
#include <QFileInfo>

namespace mivo::db {

int ResultSet::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool isEmbeddedServerName(const QString& server)
{
    return server.trimmed().endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive);
}

ConnectionParams parseConnectionString(const QString& cs)
{
    ConnectionParams p;
    const qsizetype n = cs.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = cs.indexOf(QLatin1Char('='), i);
        const qsizetype semi = cs.indexOf(QLatin1Char(';'), i);
        if (eq < 0)
            break;
        if (semi >= 0 && semi < eq) { // a part without "=": nothing to read
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        qsizetype j = i;
        while (j < n && cs.at(j) == QLatin1Char(' '))
            ++j;
        QString value;
        if (j < n && cs.at(j) == QLatin1Char('{')) {
            // Braced: everything up to the lone "}", where "}}" is one "}".
            for (++j; j < n; ++j) {
                if (cs.at(j) == QLatin1Char('}')) {
                    if (j + 1 < n && cs.at(j + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs.at(j);
            }
            const qsizetype next = cs.indexOf(QLatin1Char(';'), j);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = cs.indexOf(QLatin1Char(';'), i);
            value = next < 0 ? cs.mid(i) : cs.mid(i, next - i);
            i = next < 0 ? n : next + 1;
        }
        if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            p.password = value;
        else if (key == QLatin1String("user id") || key == QLatin1String("uid"))
            p.user = value;
        else if (key == QLatin1String("initial catalog") || key == QLatin1String("database"))
            p.catalogue = value;
        else if (key == QLatin1String("data source") || key == QLatin1String("server"))
            p.server = value;
    }
    return p;
}

Connection::Connection() = default;
Connection::~Connection()
{
    close();
}

void Connection::setConnectionString(const QString& connectionString)
{
    m_connectionString = connectionString;
}

std::unique_ptr<Backend> Connection::standardBackend(const ConnectionParams& params, const QString& dataFolder)
{
    if (isEmbeddedServerName(params.server))
        return makeEmbeddedBackend(dataFolder);
    return makeSqlServerBackend();
}

void Connection::open()
{
    close();
    ConnectionParams params = parseConnectionString(m_connectionString);
    params.statementTimeout = m_statementTimeout;
    params.lockTimeout = m_lockTimeout;
    std::unique_ptr<Backend> backend = m_factory(params, m_dataFolder);
    backend->notice = [this](const QString& text) { m_pendingNotices << text; };
    backend->open(params);
    m_backend = std::move(backend);
}

void Connection::close()
{
    if (m_backend) {
        m_backend->close();
        m_backend.reset();
    }
}

bool Connection::isOpen() const
{
    return m_backend && m_backend->isOpen();
}

namespace {

bool changesNoData(const QString& sql)
{
    const QString head = sql.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
    return head == QLatin1String("SET") || head == QLatin1String("BEGIN") || head == QLatin1String("COMMIT")
        || head == QLatin1String("ROLLBACK");
}

} // namespace

namespace {
const std::function<void(bool)> kNoBusy;
}

template <typename Fn> auto Connection::run(const QString& sql, bool write, Fn&& fn)
{
    StatementRecord record;
    record.sql = sql;
    record.changesData = write && !changesNoData(sql);
    QElapsedTimer timer;
    timer.start();
    // Made first, so undone last: the notices come after the busy cursor
    // is gone, whether the statement ran or failed.
    struct Notices {
        Connection& connection;
        ~Notices() { connection.deliverNotices(); }
    } notices {*this};
    struct Busy {
        const std::function<void(bool)>& hook;
        explicit Busy(const std::function<void(bool)>& h) : hook(h)
        {
            if (hook)
                hook(true);
        }
        ~Busy()
        {
            if (hook)
                hook(false);
        }
    } busy(m_backend && m_backend->mayWait() ? m_busy : kNoBusy);
    try {
        if (!isOpen())
            throw DbError(QStringLiteral("Операция не может быть выполнена: соединение с базой данных закрыто."));
        auto result = fn(*m_backend);
        record.nanoseconds = timer.nsecsElapsed();
        if constexpr (std::is_same_v<decltype(result), ResultSet>)
            record.rows = result.rows.size();
        else
            record.rows = result;
        notify(record);
        return result;
    } catch (const DbError&) {
        record.nanoseconds = timer.nsecsElapsed();
        record.failed = true;
        notify(record);
        throw;
    }
}

ResultSet Connection::query(const QString& sql)
{
    return run(sql, false, [&](Backend& b) { return b.query(sql); });
}

qint64 Connection::execute(const QString& sql)
{
    return run(sql, true, [&](Backend& b) { return b.execute(sql); });
}

qint64 Connection::insert(const QString& sql)
{
    return run(sql, true, [&](Backend& b) { return b.insert(sql); });
}

qint64 Connection::updateAndRead(const QString& sql, const QString& readBack, ResultSet* row)
{
    return run(sql, true, [&](Backend& b) { return b.updateAndRead(sql, readBack, row); });
}

void Connection::setNoticeHandler(std::function<void(const QString&)> handler)
{
    m_notice = std::move(handler);
}

void Connection::deliverNotices()
{
    // Told after the statement, not in the middle of it: the user's answer
    // must not start another statement while this one runs.
    const QStringList notices = std::exchange(m_pendingNotices, {});
    if (!m_notice)
        return;
    try {
        for (const QString& text : notices)
            m_notice(text);
    } catch (...) {
        // Called on the way out of a statement, maybe with its error in
        // flight: a notice that cannot be shown must not replace it.
    }
}

void Connection::setTraceFile(const QString& path)
{
    m_trace.reset();
    if (path.isEmpty())
        return;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw DbError(QStringLiteral("Не удаётся открыть файл журнала запросов %1: %2").arg(path, file->errorString()));
    m_trace = std::move(file);
}

Subscription Connection::addObserver(std::function<void(const StatementRecord&)> observer)
{
    return m_observers.add(std::move(observer));
}

void Connection::notify(const StatementRecord& record)
{
    if (m_trace) {
        QString oneLine = record.sql;
        oneLine.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
        oneLine.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        oneLine.replace(QLatin1Char('\r'), QLatin1String("\\n"));
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            + QLatin1Char('\t') + QString::number(double(record.nanoseconds) / 1e6, 'f', 3) + QLatin1String(" ms\t")
            + (record.failed ? QStringLiteral("error") : QString::number(record.rows)) + QLatin1Char('\t') + oneLine
            + QLatin1Char('\n');
        m_trace->write(line.toUtf8());
        m_trace->flush();
    }
    m_observers.notify(record);
}

} // namespace mivo::db
