#include "main/main_window.h"

#include "common/globals.h"
#include "auth/login_window.h"
#include "db/data_module.h"
#include "db/data_module2.h"
#include "db/sql_text.h"
#include "main/report_links.h"

#include <memory>

namespace mivo::mainwin {

TForm4::TForm4(ui::Dialogs& dialogs)
    : ui::Form(QStringLiteral("Form4"), QStringLiteral("Расчёт распределение нагрузки кафедры")), m_dialogs(dialogs)
{
    RzBitBtn1.onClick = [this] { closeWith(ui::ModalResult::Cancel); };
    RzBitBtn2.onClick = [this] { RzBitBtn2Click(); };
    RzBitBtn3.onClick = [this] { RzBitBtn3Click(); };
    RzBitBtn4.onClick = [this] { RzBitBtn4Click(); };
    RzBitBtn5.onClick = [this] { RzBitBtn5Click(); };
    RzBitBtn6.onClick = [this] { RzBitBtn6Click(); };
    RzBitBtn7.onClick = [this] { RzBitBtn7Click(); };
    m_workWindows.declareButton(RzBitBtn2);
    m_workWindows.declareButton(RzBitBtn3);
    OverviewButton.onClick = [this] { OverviewButtonClick(); };
    m_workWindows.declareButton(OverviewButton);
}

void TForm4::RzBitBtn4Click()
{
    m_dialogs.openUrl(reports::departmentReport(T_Default_url, reports::kPlanReport, app::DM->ADOQ_Kafedra));
}

void TForm4::RzBitBtn5Click()
{
    m_dialogs.openUrl(T_Default_url + reports::kReportsPage);
}

void TForm4::RzBitBtn6Click()
{
    m_dialogs.openUrl(reports::departmentReport(T_Default_url, reports::kDepartmentLoadReport, app::DM->ADOQ_Kafedra));
}

void TForm4::RzBitBtn7Click()
{
    m_dialogs.openUrl(reports::departmentReport(T_Default_url, reports::kTeacherPlanReport, app::DM->ADOQ_Kafedra));
}

TForm4::~TForm4() = default;

bool TForm4::FormCreate()
{
    auto login = std::make_unique<auth::TForm7>(m_dialogs);
    app::Form7 = login.get();
    m_dialogs.runModal(*login);
    const bool signedIn = login->modalResult() == ui::ModalResult::Ok && !login->Terminated;
    if (signedIn)
        takeSignIn(*login);
    app::Form7 = nullptr;
    return signedIn;
}

void TForm4::takeSignIn(const auth::TForm7& login)
{
    id_qor_user = login.signedIn().id_qor_user;
    QOR_User = login.signedIn().QOR_User;
}

void TForm4::FormShow()
{
    db::TDM& dm = *app::DM;
    db::Dataset& exec = dm.ADOQ_Exec;

    exec.close();
    exec.setSql(QStringLiteral("SELECT dbo.t_fio.s_t_fio FROM dbo.QORTeacher INNER JOIN dbo.t_fio ON "
                               "dbo.QORTeacher.id_teacher = dbo.t_fio.id_teacher WHERE dbo.QORTeacher.id_qor_login =")
                + db::sql::integer(id_qor_user));
    exec.open();
    RzPanel1.setCaption(exec.isEmpty() ? QString() : exec.asString(QStringLiteral("s_t_fio")));

    exec.close();
    exec.setSql(QStringLiteral("SELECT  n_field FROM  VuzDefaults WHERE  id_vuz_defaults = 22"));
    exec.open();
    T_Default_url = exec.isEmpty() ? QString() : exec.asString(QStringLiteral("n_field"));

    exec.close();
    exec.setSql(QStringLiteral("SELECT id_a_year FROM V_GetCurrentAcademicIdYear"));
    exec.open();
    V_GetCurrentAcademicIdYear = exec.isEmpty() ? 0 : qint32(exec.asInteger(QStringLiteral("id_a_year")));

    dm.ADOQ_plan_fakt.open();
    dm.ADOQ_TypeChasov.open();
    app::DM2->ADOQ_vid_zaniatiy.open();

    dm.ADOQ_Kafedra.close();
    dm.ADOQ_Kafedra.setSql(QStringLiteral("SELECT User_Kafedra.id_kafedra, Kafedra.f1 FROM User_Kafedra, Kafedra WHERE "
                                          "User_Kafedra.id_kafedra = Kafedra.id_kafedra  AND User_Kafedra.id_login =")
                           + db::sql::integer(id_qor_user) + QStringLiteral(" ORDER BY Kafedra.f1"));
    dm.ADOQ_Kafedra.open();

    dm.ADOQ_year.open();
    dm.ADOQ_WS.open();
}

void TForm4::RzBitBtn2Click()
{
    m_workWindows.open(RzBitBtn2);
}

void TForm4::RzBitBtn3Click()
{
    m_workWindows.open(RzBitBtn3);
}

void TForm4::OverviewButtonClick()
{
    m_workWindows.open(OverviewButton);
}

bool TForm4::FormCloseQuery()
{
    return m_workWindows.closeQuery();
}

void TForm4::FormClose()
{
    m_workWindows.closing();
}

} // namespace mivo::mainwin
