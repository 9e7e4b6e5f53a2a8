#include "support/plain_sqlite_backend.h"

#include "db/db_error.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace mivo::test {

namespace {

// SQLite has no Unicode literal: N'text' becomes 'text'. Quotes are
// tracked, so an N inside a literal stays.
QString withoutUnicodePrefixes(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    bool inText = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!inText && (c == QLatin1Char('N') || c == QLatin1Char('n')) && i + 1 < sql.size()
            && sql.at(i + 1) == QLatin1Char('\'')
            && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_'))))
            continue;
        if (c == QLatin1Char('\''))
            inText = !inText;
        out += c;
    }
    return out;
}

class PlainSqliteBackend final : public db::Backend {
public:
    explicit PlainSqliteBackend(QString file) : m_file(std::move(file)), m_name(QUuid::createUuid().toString()) { }
    ~PlainSqliteBackend() override { close(); }

    void open(const db::ConnectionParams&) override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw db::DbError(db.lastError().text());
        m_open = true;
    }
    void close() override
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    db::ResultSet query(const QString& sql) override
    {
        QSqlQuery q = run(sql);
        db::ResultSet rs;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            rs.columns << rec.fieldName(i);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < rec.count(); ++i)
                row << (q.isNull(i) ? QVariant() : q.value(i));
            rs.rows << row;
        }
        return rs;
    }
    qint64 execute(const QString& sql) override { return run(sql).numRowsAffected(); }
    qint64 insert(const QString& sql) override { return run(sql).lastInsertId().toLongLong(); }
    QString kind() const override { return QStringLiteral("SQLite (plain)"); }

private:
    QSqlQuery run(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.exec(withoutUnicodePrefixes(sql)))
            throw db::DbError(q.lastError().databaseText());
        return q;
    }
    QString m_file;
    QString m_name;
    bool m_open = false;
};

} // namespace

std::unique_ptr<db::Backend> makePlainSqliteBackend(const QString& file)
{
    return std::make_unique<PlainSqliteBackend>(file);
}

} // namespace mivo::test
