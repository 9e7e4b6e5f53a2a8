#include "support/schema_fixture.h"

#include "db/db_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

static void initEmbeddedResources()
{
    Q_INIT_RESOURCE(embedded);
}

namespace mivo::test {

void runSqlScript(const QString& file, const QString& script)
{
    QString text = script;
    text.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            throw db::DbError(db.lastError().text());
        QSqlQuery q(db);
        // One transaction: a test database need not survive a power cut.
        q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        db.transaction();
        for (const QString& part : text.split(QLatin1Char(';'))) {
            if (part.trimmed().isEmpty())
                continue;
            if (!q.exec(part))
                throw db::DbError(q.lastError().databaseText() + QStringLiteral(" in: ") + part.trimmed());
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void createSchemaDatabase(const QString& file)
{
    initEmbeddedResources();
    QFile f(QStringLiteral(":/embedded/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("schema resource missing"));
    runSqlScript(file, QString::fromUtf8(f.readAll()));
}

} // namespace mivo::test
