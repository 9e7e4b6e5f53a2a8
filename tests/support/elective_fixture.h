#pragma once

#include "support/demo_fixture.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace mivo::db {
class Dataset;
}
namespace mivo::elective {
class TForm10;
}

namespace mivo::test {

// A user signed in on a fresh demo database with the main window's lists
// loaded; open() creates and shows the elective-load window (headless), with
// app::Form10 pointing at it, so that a test may change the database first.
struct ElectiveFixture {
    explicit ElectiveFixture(const QString& login = QStringLiteral("demo"));
    ~ElectiveFixture();
    ElectiveFixture(const ElectiveFixture&) = delete;
    ElectiveFixture& operator=(const ElectiveFixture&) = delete;

    void open();
    db::Dataset& rows();
    QVariant probe(const QString& sql) { return test::probe(p.folder.databaseFile(), sql); }

    ProgramFixture p;
    std::unique_ptr<elective::TForm10> f;
};

} // namespace mivo::test
