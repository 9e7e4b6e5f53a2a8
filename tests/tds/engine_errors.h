#pragma once

#include <QString>
#include <QStringList>

namespace mivo::tds {

// How far an error reaches, as SQL Server's engine distinguishes it:
//  - Statement: the statement is ended (its changes undone), the batch goes on
//    with the next statement and an open transaction stays open;
//  - Batch: the rest of the batch is not run (what ran before it stays);
//  - Compile: the batch is refused as a whole before any of it runs (the
//    engine compiles a batch before running it);
//  - BatchRollback: the batch is ended and the session's transaction rolled
//    back (a deadlock victim).
enum class ErrorScope { Statement, Batch, Compile, BatchRollback };

struct EngineError {
    int number = 0;
    quint8 severity = 16;
    quint8 state = 1;
    ErrorScope scope = ErrorScope::Statement;
    // The engine's text; %1, %2 ... stand for the names it fills in. Where a
    // test asks for the error by its number alone, these are filled with
    // "?" (see sampleText).
    const char* text = "";
};

// The errors the test server raises, with their severity and reach; nullptr
// for a number not in the table (treated as Statement, severity 16, as the
// engine treats most run-time errors).
const EngineError* engineError(int number);

// The error's text with its names filled in as given, the missing ones "?".
QString engineErrorText(const EngineError& e, const QStringList& names = {});

} // namespace mivo::tds
