#pragma once

#include <QString>
#include <exception>

namespace mivo::db {

// A statement the database refused, a connection that could not be opened,
// or a value that could not be converted. Carries the text the user is shown
// (the server's own message where there is one).
class DbError : public std::exception {
public:
    explicit DbError(QString text, int nativeCode = 0)
        : m_text(std::move(text)), m_utf8(m_text.toUtf8()), m_native(nativeCode)
    { }

    const QString& text() const noexcept { return m_text; }
    int nativeCode() const noexcept { return m_native; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
    int m_native;
};

// An empty selector or field read where the statement needs an integer: the
// step stops before the statement is sent, and the error box says
// "'' is not a valid integer value".
class ConversionError : public DbError {
public:
    using DbError::DbError;
};

} // namespace mivo::db
