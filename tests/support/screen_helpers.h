#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QMdiSubWindow;

namespace mivo::app {
class QtProgram;
}

// Helpers for tests that drive the real windows (offscreen).
namespace mivo::test {

// Runs fn on the modal window with that objectName once it is up (a modal
// run blocks the test, so the work is done from a timer owned by owner).
void whenModal(QObject* owner, const QString& name, std::function<void(QWidget*)> fn);

// Answers the message boxes that come, in order, with these buttons; notes
// "caption|text" of each in seen.
void answerBoxes(QObject* owner, QList<QMessageBox::StandardButton> buttons, QStringList* seen);

// The child widget of that objectName (a warning when there is none).
template <typename W> W* child(QWidget* root, const char* name)
{
    W* w = root->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qWarning("widget %s not found", name);
    return w;
}

// Signs in as "demo" (or another demo account, password "demo2026") through
// the program's real login dialog, shows the main window and opens the
// distribution window in it; returns its child window. Throws when the
// sign-in fails.
QMdiSubWindow* openDistributionOnScreen(app::QtProgram& program, QObject* waits,
                                        const QString& user = QStringLiteral("demo"));
// The same for the elective-load window.
QMdiSubWindow* openElectiveOnScreen(app::QtProgram& program, QObject* waits,
                                    const QString& user = QStringLiteral("demo"));
// The same for the department overview.
QMdiSubWindow* openOverviewOnScreen(app::QtProgram& program, QObject* waits);

// Picks the item with that key in a selector's combo box, as a user would.
void chooseKey(QComboBox* combo, int key);

} // namespace mivo::test
