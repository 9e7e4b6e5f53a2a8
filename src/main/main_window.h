#pragma once

#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/form.h"

#include <QString>

#include <memory>

namespace mivo::mainwin {

// Where the work windows live: the Qt main window hosts them as child
// windows in its client area; tests record what was asked.
class WorkWindowHost {
public:
    virtual ~WorkWindowHost() = default;
    // Shows a newly created work window as a child window.
    virtual void showChild(ui::Form& form) = 0;
    // Brings an open work window to the front and gives it the focus.
    virtual void activate(ui::Form& form) = 0;
    // Maximises an open work window and gives it the focus.
    virtual void maximize(ui::Form& form) = 0;
};

// The main window (Form4): the frame of the whole program. Holds the
// program-wide values of the signed-in user.
class TForm4 : public ui::Form {
public:
    explicit TForm4(ui::Dialogs& dialogs);
    ~TForm4() override;

    // --- program-wide values -------------------------------------------
    qint32 id_qor_user = 0;               // id of the signed-in user
    QString QOR_User;                     // login name as typed at sign-in
    qint32 V_GetCurrentAcademicIdYear = 0; // current academic year
    QString T_Default_url;                // report server base address

    // --- controls -------------------------------------------------------
    ui::Label RzPanel1{QStringLiteral("RzPanel1")};   // signed-in user's name
    ui::Button RzBitBtn1{QStringLiteral("RzBitBtn1"), QStringLiteral("Закрыть программу")};
    ui::Button RzBitBtn2{QStringLiteral("RzBitBtn2"), QStringLiteral("Нагрузка на дисциплины")};
    ui::Button RzBitBtn3{QStringLiteral("RzBitBtn3"),
                         QStringLiteral("Нагрузка на \nдисциплины по выбору\n(регистрируемые предметы)")};
    ui::Button RzBitBtn4{QStringLiteral("RzBitBtn4"),
                         QStringLiteral("Отчет нагруженности кафедры на учебный год по учебному плану")};
    ui::Button RzBitBtn5{QStringLiteral("RzBitBtn5"), QStringLiteral("Отчеты кафедры")};
    ui::Button RzBitBtn6{QStringLiteral("RzBitBtn6"), QStringLiteral("Отчет нагруженности кафедры на учебный год")};
    ui::Button RzBitBtn7{QStringLiteral("RzBitBtn7"), QStringLiteral("Отчет индивидуальный план преподавателя")};

    // Runs the login modally. False when the user cancelled: the program
    // must end without showing or loading this window.
    bool FormCreate();
    // First showing: the user's name, the report base address, the current
    // year and the shared lists. A refused statement stops the remaining
    // steps (the error reaches the caller).
    void FormShow();

    // Report links: the three department reports and the reports page.
    void RzBitBtn4Click();
    void RzBitBtn5Click();
    void RzBitBtn6Click();
    void RzBitBtn7Click();

    ui::Dialogs& dialogs() const { return m_dialogs; }

    // Asked before the program ends; true when every open work window
    // agreed to close (the distribution window saves a pending edit then).
    bool FormCloseQuery();

    // "Нагрузка на дисциплины": brings the open distribution window forward
    // (with this button's caption) or creates it. "Нагрузка на дисциплины
    // по выбору": maximises the open elective window or creates it.
    void RzBitBtn2Click();
    void RzBitBtn3Click();

    // The host of the work windows (the Qt main window, or a test's).
    void setWorkWindowHost(WorkWindowHost* host) { m_host = host; }
    // The host reports that the user closed a work window (after its close
    // query agreed): the window is destroyed and its reference emptied.
    void workWindowClosed(ui::Form& form);

private:
    ui::Dialogs& m_dialogs;
    WorkWindowHost* m_host = nullptr;
    std::unique_ptr<ui::Form> m_form1;   // the distribution window while open
};

} // namespace mivo::mainwin
