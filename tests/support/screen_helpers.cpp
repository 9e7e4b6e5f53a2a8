#include "support/screen_helpers.h"

#include "app/startup_view.h"
#include "main/main_window_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

namespace mivo::test {

void whenModal(QObject* owner, const QString& name, std::function<void(QWidget*)> fn)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, fn] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->objectName() != name)
            return;
        timer->stop();
        timer->deleteLater();
        fn(w);
    });
    timer->start();
}

void answerBoxes(QObject* owner, QList<QMessageBox::StandardButton> buttons, QStringList* seen)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, buttons, seen]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || buttons.isEmpty())
            return;
        *seen << box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(buttons.takeFirst())->click();
        if (buttons.isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

namespace {

QMdiSubWindow* openOnScreen(app::QtProgram& program, QObject* waits, const char* button, const QString& user)
{
    whenModal(waits, QStringLiteral("Form7"), [user](QWidget* login) {
        QTest::keyClicks(child<QLineEdit>(login, "Login_Edit"), user);
        QTest::keyClicks(child<QLineEdit>(login, "Password_Edit"), QStringLiteral("demo2026"));
        QTest::keyClick(child<QLineEdit>(login, "Password_Edit"), Qt::Key_Return);
    });
    if (!program.createMainWindow())
        throw std::runtime_error("sign-in failed");
    program.showMainWindow();
    QTest::mouseClick(child<QAbstractButton>(program.window()->leftPanel(), button), Qt::LeftButton);
    return program.window()->mdiArea()->subWindowList().value(0);
}

} // namespace

QMdiSubWindow* openDistributionOnScreen(app::QtProgram& program, QObject* waits, const QString& user)
{
    return openOnScreen(program, waits, "RzBitBtn2", user);
}

QMdiSubWindow* openElectiveOnScreen(app::QtProgram& program, QObject* waits, const QString& user)
{
    return openOnScreen(program, waits, "RzBitBtn3", user);
}

void chooseKey(QComboBox* combo, int key)
{
    const int i = combo->findData(key);
    QVERIFY2(i >= 0, qPrintable(combo->objectName()));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

QMdiSubWindow* openOverviewOnScreen(app::QtProgram& program, QObject* waits)
{
    return openOnScreen(program, waits, "OverviewButton", QStringLiteral("demo"));
}

} // namespace mivo::test
