#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTranslator>
#include <QUrl>

namespace mivo::ui::qt {

MsgButton QtDialogs::message(const QString& text, const QString& caption, MsgButtons buttons, Icon icon)
{
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeModalWidget();
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    QMessageBox::StandardButtons std;
    if (buttons.testFlag(MsgButton::Ok)) std |= QMessageBox::Ok;
    if (buttons.testFlag(MsgButton::Cancel)) std |= QMessageBox::Cancel;
    if (buttons.testFlag(MsgButton::Yes)) std |= QMessageBox::Yes;
    if (buttons.testFlag(MsgButton::No)) std |= QMessageBox::No;
    if (std == QMessageBox::NoButton)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgButton::Ok;
    case QMessageBox::Yes: return MsgButton::Yes;
    case QMessageBox::No: return MsgButton::No;
    case QMessageBox::Cancel: return MsgButton::Cancel;
    default: return buttons.testFlag(MsgButton::Cancel) ? MsgButton::Cancel : (buttons.testFlag(MsgButton::No) ? MsgButton::No : MsgButton::NoButton);
    }
}

void QtDialogs::runModal(Form& form)
{
    form.setModalResult(ModalResult::None);
    const auto it = m_factories.find(std::type_index(typeid(form)));
    if (it == m_factories.end()) {
        form.setModalResult(ModalResult::Cancel);
        return;
    }
    QDialog* dialog = it->second(form, *this, m_parent);
    QPointer<QDialog> guard(dialog);
    form.onCloseRequested = [guard, &form] {
        if (guard)
            guard->done(form.modalResult() == ModalResult::Ok ? QDialog::Accepted : QDialog::Rejected);
    };
    const int r = dialog->exec();
    form.onCloseRequested = nullptr;
    if (form.modalResult() == ModalResult::None)
        form.setModalResult(r == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel);
    delete dialog;
}

void QtDialogs::openUrl(const QString& url)
{
    // The outcome is not examined: a browser that does not start reports
    // nothing.
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

void QtDialogs::processEvents()
{
    QCoreApplication::processEvents();
}

void QtDialogs::wait(int milliseconds)
{
    // The screen keeps painting; the user's clicks and keys wait until the
    // wait is over, so nothing pressed meanwhile can start a step.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(20);
    }
}

void installRussianTranslations()
{
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace mivo::ui::qt
