#include "support/program_objects.h"

namespace mivo::test {

ProgramObjects::ProgramObjects(ui::Dialogs& dialogs, const QString& dataFolder)
    : program(std::make_unique<app::Program>(dialogs, dataFolder))
{
    dm = &program->dm();
    form4 = &program->createForm4();
    program->createDM2();
    dm2 = program->dm2();
}

ProgramObjects::~ProgramObjects() = default;

bool ProgramObjects::signIn(const QString& login, const QString& password)
{
    return program->signIn(login, password);
}

} // namespace mivo::test
