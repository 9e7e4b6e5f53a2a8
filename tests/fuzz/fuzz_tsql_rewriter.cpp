// libFuzzer target: the T-SQL adaptation of the embedded database on any
// text. Aborts (and libFuzzer keeps the input) when a property of
// rewrite_properties.h fails; crashes and hangs libFuzzer finds by itself.
// Built with -DMIVO_FUZZ=ON by clang; run by ./dev.sh fuzz.

#include "rewrite_properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Control characters (a NUL above all) written as \xNN, so the report shows
// the whole text.
QByteArray printable(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out.toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString tsql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const mivo::test::RewriteCheck check = mivo::test::checkRewrite(tsql);
    if (!check.violation.isEmpty()) {
        std::fprintf(stderr, "\nProperty broken: %s\n  input:  %s\n  output: %s\n",
                     printable(check.violation).constData(), printable(tsql).constData(),
                     printable(check.output).constData());
        std::abort();
    }
    return 0;
}
