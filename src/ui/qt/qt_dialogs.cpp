#include "ui/qt/qt_dialogs.h"

#include "ui/qt/form_lifecycle.h"
#include "ui/text_check.h"

#include <QApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#ifdef _MSC_VER
#pragma comment(lib, "shell32.lib")
#endif
#endif

namespace mivo::ui::qt {

MsgButton QtDialogs::message(const QString& text, const QString& caption, MsgButtons buttons, Icon icon)
{
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeModalWidget();
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    QMessageBox::StandardButtons std;
    if (buttons.testFlag(MsgButton::Ok))
        std |= QMessageBox::Ok;
    if (buttons.testFlag(MsgButton::Cancel))
        std |= QMessageBox::Cancel;
    if (buttons.testFlag(MsgButton::Yes))
        std |= QMessageBox::Yes;
    if (buttons.testFlag(MsgButton::No))
        std |= QMessageBox::No;
    if (buttons.testFlag(MsgButton::Save))
        std |= QMessageBox::Save;
    if (buttons.testFlag(MsgButton::Discard))
        std |= QMessageBox::Discard;
    if (std == QMessageBox::NoButton)
        std = QMessageBox::Ok;
    box.setStandardButtons(std);
    if (buttons.testFlag(MsgButton::Discard)) {
        // A question about a change not saved yet: the buttons say what
        // they do, and Enter or Escape keeps the user's values.
        if (QAbstractButton* save = box.button(QMessageBox::Save))
            save->setText(QStringLiteral("Сохранить"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("Отменить изменения"));
        if (QAbstractButton* back = box.button(QMessageBox::Cancel)) {
            back->setText(QStringLiteral("Вернуться к правке"));
            box.setDefaultButton(static_cast<QPushButton*>(back));
            box.setEscapeButton(back);
        }
    }
    switch (box.exec()) {
    case QMessageBox::Save:
        return MsgButton::Save;
    case QMessageBox::Discard:
        return MsgButton::Discard;
    case QMessageBox::Ok:
        return MsgButton::Ok;
    case QMessageBox::Yes:
        return MsgButton::Yes;
    case QMessageBox::No:
        return MsgButton::No;
    case QMessageBox::Cancel:
        return MsgButton::Cancel;
    default:
        return buttons.testFlag(MsgButton::Cancel)
            ? MsgButton::Cancel
            : (buttons.testFlag(MsgButton::No) ? MsgButton::No : MsgButton::NoButton);
    }
}

QWidget* QtDialogs::createView(Form& form, QWidget* parent)
{
    const auto it = m_factories.find(std::type_index(typeid(form)));
    if (it == m_factories.end())
        throw MissingViewError(form.name());
    return it->second(form, *this, parent);
}

void QtDialogs::runModal(Form& form)
{
    form.setModalResult(ModalResult::None);
    QWidget* view = createView(form, m_parent);
    QDialog* dialog = qobject_cast<QDialog*>(view);
    if (!dialog) {
        // A work window's view: it has no modal run.
        delete view;
        throw MissingViewError(form.name());
    }
    FormLifecycle* lifecycle = attachLifecycle(dialog, form, *this);
    QPointer<QDialog> guard(dialog);
    form.onCloseRequested = [guard, &form] {
        if (guard)
            guard->done(form.modalResult() == ModalResult::Ok ? QDialog::Accepted : QDialog::Rejected);
    };
    const int r = dialog->exec();
    form.onCloseRequested = nullptr;
    finishLifecycle(lifecycle);
    if (form.modalResult() == ModalResult::None)
        form.setModalResult(r == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel);
    delete dialog;
}

namespace {

// Tells the user that an address was not opened, with the address as text
// that can be selected and copied into a browser by hand.
void tellNotOpened(QWidget* parent, const QString& why, const QString& url)
{
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("urlNotOpened"));
    box.setWindowTitle(QStringLiteral("MIVO"));
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(why + QStringLiteral("\n\n") + QString(url).replace(QChar(u'\0'), QChar(u'\uFFFD')));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace

bool QtDialogs::openUrl(const QString& url)
{
    // The address goes to the browser exactly as it was built. A QUrl
    // cannot carry it so: it writes every percent escape in upper case
    // ("%2f" becomes "%2F"), and QUrl::fromUserInput also turns an address
    // without a host ("/ReportServer/...") into a file:// address with the
    // query escaped. So the system's opener gets the text itself as its only
    // argument, with no shell in between.
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeModalWidget();
    if (unstorableCharacterAt(url) >= 0 || QFile::decodeName(QFile::encodeName(url)) != url) {
        tellNotOpened(parent,
                      QStringLiteral("Адрес нельзя передать браузеру без изменений, поэтому он не открыт. "
                                     "Проверьте адрес сервера отчётов."),
                      url);
        return false;
    }
    // Told when the opener cannot be started at all (none installed, not
    // executable). An opener that starts and then finds no browser is its
    // own business: it is not waited for.
#if defined(Q_OS_WIN)
    const auto done = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", reinterpret_cast<const wchar_t*>(url.utf16()), nullptr, nullptr, SW_SHOWMAXIMIZED));
    const bool started = done > 32;
    const QString opener = QStringLiteral("ShellExecute");
#else
#if defined(Q_OS_MACOS)
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    const bool started = QProcess::startDetached(opener, {url});
#endif
    if (!started)
        tellNotOpened(parent,
                      QStringLiteral("Не удалось запустить браузер: программа «%1» не найдена или не запускается. "
                                     "Отчёт не открыт. Скопируйте адрес и откройте его в браузере:")
                          .arg(opener),
                      url);
    return started;
}

QString QtDialogs::saveFileName(const QString& caption, const QString& suggestedName, const QString& filter)
{
    static QString lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeModalWidget();
    QFileDialog dialog(parent, caption, QDir(lastFolder).filePath(suggestedName), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The filter's first extension ("*.xlsx") is added to a name typed without one.
    const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (suffix.hasMatch())
        dialog.setDefaultSuffix(suffix.captured(1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().constFirst();
    lastFolder = QFileInfo(file).absolutePath();
    return file;
}

void QtDialogs::busy(bool on)
{
    // The statement blocks the event loop: the cursor is changed at once, so
    // that a statement that waits on the server shows it while it waits.
    if (on)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void QtDialogs::processEvents()
{
    QCoreApplication::processEvents();
}

void QtDialogs::wait(int milliseconds)
{
    // The screen keeps painting; the user's clicks and keys wait until the
    // wait is over, so nothing pressed meanwhile can start a step.
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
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
