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

namespace {

QString between(const QString& s, const QString& start, const QString& end, bool* found)
{
    const int a = s.indexOf(start);
    if (a < 0) {
        *found = false;
        return {};
    }
    const int from = a + start.size();
    const int b = end.isEmpty() ? -1 : s.indexOf(end, from);
    *found = true;
    return b < 0 ? s.mid(from) : s.mid(from, b - from);
}

} // namespace

ConnectionParams parseConnectionString(const QString& cs)
{
    ConnectionParams p;
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    p.password = between(cs, QStringLiteral(";Password="), QStringLiteral(";Persist Security Info=True;User ID="), &ok1);
    if (!ok1)
        p.password = between(cs, QStringLiteral("Password="), QStringLiteral(";Persist Security Info=True;User ID="), &ok1);
    p.user = between(cs, QStringLiteral(";Persist Security Info=True;User ID="), QStringLiteral(";Initial Catalog="), &ok2);
    p.catalogue = between(cs, QStringLiteral(";Initial Catalog="), QStringLiteral(";Data Source="), &ok3);
    p.server = between(cs, QStringLiteral(";Data Source="), QStringLiteral(";Use Procedure for Prepare="), &ok4);
    if (ok1 && ok2 && ok3 && ok4)
        return p;

    // Any other string: plain key=value pairs.
    p = {};
    const auto parts = cs.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toLower();
        const QString value = part.mid(eq + 1);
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
    const ConnectionParams params = parseConnectionString(m_connectionString);
    std::unique_ptr<Backend> backend = m_factory(params, m_dataFolder);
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

template <typename Fn>
auto Connection::run(const QString& sql, Fn&& fn)
{
    StatementRecord record;
    record.sql = sql;
    QElapsedTimer timer;
    timer.start();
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
    return run(sql, [&](Backend& b) { return b.query(sql); });
}

qint64 Connection::execute(const QString& sql)
{
    return run(sql, [&](Backend& b) { return b.execute(sql); });
}

qint64 Connection::insert(const QString& sql)
{
    return run(sql, [&](Backend& b) { return b.insert(sql); });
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

int Connection::addObserver(std::function<void(const StatementRecord&)> observer)
{
    const int id = m_nextObserver++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void Connection::removeObserver(int id)
{
    std::erase_if(m_observers, [id](const auto& p) { return p.first == id; });
}

void Connection::notify(const StatementRecord& record)
{
    if (m_trace) {
        QString oneLine = record.sql;
        oneLine.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
        oneLine.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        oneLine.replace(QLatin1Char('\r'), QLatin1String("\\n"));
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            + QLatin1Char('\t') + QString::number(double(record.nanoseconds) / 1e6, 'f', 3)
            + QLatin1String(" ms\t") + (record.failed ? QStringLiteral("error") : QString::number(record.rows))
            + QLatin1Char('\t') + oneLine + QLatin1Char('\n');
        m_trace->write(line.toUtf8());
        m_trace->flush();
    }
    for (const auto& [id, observer] : m_observers)
        observer(record);
}

} // namespace mivo::db
