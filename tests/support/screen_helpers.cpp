#include "support/screen_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QtTest>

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

void chooseKey(QComboBox* combo, int key)
{
    const int i = combo->findData(key);
    QVERIFY2(i >= 0, qPrintable(combo->objectName()));
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

} // namespace mivo::test
