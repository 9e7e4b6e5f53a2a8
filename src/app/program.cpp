#include "app/program.h"

#include "app/kinds.h"
#include "auth/login_window.h"
#include "common/globals.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "main/main_window.h"
#include "ui/dialogs.h"

namespace mivo::app {

void registerWorkWindows(mainwin::TForm4& form4, ui::Dialogs& dialogs)
{
    Kinds::forEach([&]<typename Kind>() {
        if constexpr (ui::WorkWindowKind<Kind>)
            form4.workWindows().add<Kind>(dialogs);
    });
}

Program::Program(ui::Dialogs& dialogs, const QString& dataFolder, const QString& traceFile) : m_dialogs(dialogs)
{
    m_dm = std::make_unique<db::TDM>();
    m_dm->ADOCon.setDataFolder(dataFolder);
    m_dm->ADOCon.setBusyHandler([this](bool on) { m_dialogs.busy(on); });
    m_dm->ADOCon.setNoticeHandler([this](const QString& text) {
        m_dialogs.message(text, QStringLiteral("MIVO"), ui::MsgButton::Ok, ui::Icon::Information);
    });
    if (!traceFile.isEmpty())
        m_dm->ADOCon.setTraceFile(traceFile);
    DM = m_dm.get();
}

Program::~Program()
{
    // The work windows go first: they use both data modules.
    if (m_form4)
        m_form4->workWindows().closeAll();
    DM2 = nullptr;
    m_dm2.reset();
    Form4 = nullptr;
    m_form4.reset();
    DM = nullptr;
    m_dm.reset(); // closes the connection
}

mainwin::TForm4& Program::createForm4()
{
    m_form4 = std::make_unique<mainwin::TForm4>(m_dialogs);
    Form4 = m_form4.get();
    registerWorkWindows(*m_form4, m_dialogs);
    return *m_form4;
}

bool Program::createMainWindow()
{
    createForm4();
    if (m_form4->FormCreate())
        return true;
    Form4 = nullptr;
    m_form4.reset();
    return false;
}

void Program::createDM2()
{
    m_dm2 = std::make_unique<db::TDM2>(*m_dm);
    DM2 = m_dm2.get();
}

bool Program::signIn(const QString& login, const QString& password)
{
    if (!m_form4)
        createForm4();
    auth::TForm7 form(m_dialogs);
    Form7 = &form;
    form.Login_Edit.setText(login);
    form.Password_Edit.setText(password);
    ui::runStep(m_dialogs, [&] { form.SpeedButton2.click(); });
    Form7 = nullptr;
    if (form.modalResult() != ui::ModalResult::Ok)
        return false;
    m_form4->takeSignIn(form);
    return true;
}

} // namespace mivo::app
