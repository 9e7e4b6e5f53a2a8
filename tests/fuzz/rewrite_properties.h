#pragma once

#include <QString>

// What must hold of every statement the embedded database adapts, whatever
// the text: checked over random statements by the test suite and by the
// libFuzzer target in this folder.
//
//  (a) every string literal of the input is in the output, in the same order,
//      its text between the quotes unchanged (an N prefix may go); the only
//      other literals are the ones GETDATE() becomes;
//  (b) no comment is in the output that was not a comment of the input;
//  (c) the output is itself whole SQL text: it splits into tokens.
//
// A statement the adaptation refuses (DbError) holds them trivially. Table
// functions are left out: their bodies bring literals of their own.
namespace mivo::test {

struct RewriteCheck {
    bool adapted = false; // rewritten into SQL (not refused, not an EXEC)
    QString violation; // empty when every property held
    QString output; // the SQL, when adapted
};

RewriteCheck checkRewrite(const QString& tsql);

} // namespace mivo::test
