#pragma once

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/work_windows.h"

#include <QString>

#include <memory>

namespace mivo::auth {
class TForm7;
}

namespace mivo::mainwin {

// The main window (Form4): the frame of the whole program. Holds the
// program-wide values of the signed-in user.
class TForm4 : public ui::Form {
public:
    explicit TForm4(ui::Dialogs& dialogs);
    ~TForm4() override;

    // --- program-wide values -------------------------------------------
    qint32 id_qor_user = 0; // id of the signed-in user
    QString QOR_User; // login name as typed at sign-in
    qint32 V_GetCurrentAcademicIdYear = 0; // current academic year
    QString T_Default_url; // report server base address

    // --- controls -------------------------------------------------------
    ui::Label RzPanel1 {QStringLiteral("RzPanel1")}; // signed-in user's name
    ui::Button RzBitBtn1 {QStringLiteral("RzBitBtn1"), QStringLiteral("Закрыть программу")};
    // The buttons of the work windows: each window's kind gives its button
    // the caption (ui/window_kind.h); until one is registered it is disabled.
    ui::Button RzBitBtn2 {QStringLiteral("RzBitBtn2")}; // the distribution window
    ui::Button RzBitBtn3 {QStringLiteral("RzBitBtn3")}; // the elective window
    ui::Button RzBitBtn4 {QStringLiteral("RzBitBtn4"),
                          QStringLiteral("Отчет нагруженности кафедры на учебный год по учебному плану")};
    ui::Button RzBitBtn5 {QStringLiteral("RzBitBtn5"), QStringLiteral("Отчеты кафедры")};
    ui::Button RzBitBtn6 {QStringLiteral("RzBitBtn6"), QStringLiteral("Отчет нагруженности кафедры на учебный год")};
    ui::Button RzBitBtn7 {QStringLiteral("RzBitBtn7"), QStringLiteral("Отчет индивидуальный план преподавателя")};
    // What is left to distribute in the department, and who carries how much.
    ui::Button OverviewButton {QStringLiteral("OverviewButton")};

    // Runs the login modally. False when the user cancelled: the program
    // must end without showing or loading this window.
    bool FormCreate();
    // Takes the signed-in user's id and login name from a login that closed
    // with OK.
    void takeSignIn(const auth::TForm7& login);
    // First showing: the user's name, the report base address, the current
    // year and the shared lists. A refused statement stops the remaining
    // steps (the error reaches the caller).
    void FormShow() override;

    // Report links: the three department reports and the reports page.
    void RzBitBtn4Click();
    void RzBitBtn5Click();
    void RzBitBtn6Click();
    void RzBitBtn7Click();

    ui::Dialogs& dialogs() const { return m_dialogs; }

    // Asked before the program ends; true when every open work window
    // agreed to close (the distribution window saves a pending edit then).
    bool FormCloseQuery() override;
    // The program ends: each open work window's closing step runs.
    void FormClose() override;

    // "Нагрузка на дисциплины" and "Нагрузка на дисциплины по выбору": each
    // opens its work window through the registry (brought forward when open).
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    // "Контроль распределения": the department overview, the same way.
    void OverviewButtonClick();

    // The work windows the buttons open. The program registers them at
    // start-up, from its list of kinds (app/kinds.h); a button with none
    // registered stays disabled. A kind whose button is none of the above
    // gets a button of its own here, after them.
    ui::WorkWindows& workWindows() { return m_workWindows; }
    // The host of the work windows (the Qt main window, or a test's).
    void setWorkWindowHost(ui::WorkWindowHost* host) { m_workWindows.setHost(host); }

private:
    ui::Dialogs& m_dialogs;
    ui::WorkWindows m_workWindows;
};

} // namespace mivo::mainwin
