#pragma once

#include "support/demo_fixture.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace mivo::db {
class Dataset;
}
namespace mivo::load {
class TForm1;
}

namespace mivo::test {

// A user signed in on a fresh demo database, the main window's lists
// loaded, and the distribution window created and shown (headless), with
// app::Form1 pointing at it.
struct DistributionFixture {
    explicit DistributionFixture(const QString& login = QStringLiteral("demo"));
    ~DistributionFixture();
    DistributionFixture(const DistributionFixture&) = delete;
    DistributionFixture& operator=(const DistributionFixture&) = delete;

    db::TDM& dm() { return *p.dm; }
    db::Dataset& rows();
    // The first column of the first row of a statement run straight on the
    // test's database file.
    QVariant probe(const QString& sql) { return test::probe(p.folder.databaseFile(), sql); }

    ProgramFixture p;
    std::unique_ptr<load::TForm1> f;
};

} // namespace mivo::test
