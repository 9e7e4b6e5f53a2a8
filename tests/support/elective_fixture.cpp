#include "support/elective_fixture.h"

#include "common/globals.h"
#include "db/data_module2.h"
#include "elective/elective_window.h"
#include "main/main_window.h"

#include <stdexcept>

namespace mivo::test {

ElectiveFixture::ElectiveFixture(const QString& login)
{
    if (!p.signIn(login, QStringLiteral("demo2026")))
        throw std::runtime_error("sign-in failed");
    p.form4->FormShow();
}

ElectiveFixture::~ElectiveFixture()
{
    app::Form10 = nullptr;
}

void ElectiveFixture::open()
{
    f = std::make_unique<elective::TForm10>(p.dialogs);
    app::Form10 = f.get();
    f->FormShow();
}

db::Dataset& ElectiveFixture::rows()
{
    return p.dm2->ADOQ_MIVOkrdt;
}

} // namespace mivo::test
