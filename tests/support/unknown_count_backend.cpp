#include "support/unknown_count_backend.h"

namespace mivo::test {

namespace {

class UnknownCountBackend final : public db::Backend {
public:
    explicit UnknownCountBackend(std::unique_ptr<db::Backend> inner) : m_inner(std::move(inner)) { }

    void open(const db::ConnectionParams& params) override { m_inner->open(params); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    db::ResultSet query(const QString& sql) override { return m_inner->query(sql); }
    qint64 execute(const QString& sql) override
    {
        m_inner->execute(sql);
        return -1;
    }
    qint64 insert(const QString& sql) override { return m_inner->insert(sql); }
    QString kind() const override { return m_inner->kind(); }

private:
    std::unique_ptr<db::Backend> m_inner;
};

} // namespace

std::unique_ptr<db::Backend> makeUnknownCountBackend(std::unique_ptr<db::Backend> inner)
{
    return std::make_unique<UnknownCountBackend>(std::move(inner));
}

} // namespace mivo::test
