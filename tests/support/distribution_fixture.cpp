#include "support/distribution_fixture.h"

#include "common/globals.h"
#include "db/data_module.h"
#include "load/distribution_window.h"
#include "main/main_window.h"

#include <stdexcept>

namespace mivo::test {

DistributionFixture::DistributionFixture(const QString& login)
{
    if (!p.signIn(login, QStringLiteral("demo2026")))
        throw std::runtime_error("sign-in failed");
    p.form4->FormShow();
    f = std::make_unique<load::TForm1>(p.dialogs);
    app::Form1 = f.get();
    f->FormShow();
}

DistributionFixture::~DistributionFixture()
{
    app::Form1 = nullptr;
}

db::Dataset& DistributionFixture::rows()
{
    return p.dm->ADOQ_MIVO;
}

} // namespace mivo::test
