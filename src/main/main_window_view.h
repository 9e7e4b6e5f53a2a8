#pragma once

#include "main/main_window.h"

#include <QMainWindow>

class QMdiArea;
class QSplitter;
class QWidget;

namespace mivo::ui::qt {
class QtDialogs;
}

namespace mivo::mainwin {

class TForm4;

// The main window's widgets: the left panel with the user's name and the
// commands, a splitter, and the area that hosts the work windows.
class MainWindowView : public QMainWindow, public ui::WorkWindowHost {
    Q_OBJECT
public:
    MainWindowView(TForm4& form, ui::qt::QtDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // A work window is shown with the view registered for its screen model
    // in the Dialogs port, put into a child window with the model's
    // lifecycle; once the child window has closed, the model is destroyed
    // through the main window's registry of work windows. A model with no
    // registered view throws ui::MissingViewError.
    // WorkWindowHost
    void showChild(ui::Form& form) override;
    void activate(ui::Form& form) override;
    void maximize(ui::Form& form) override;

    QMdiArea* mdiArea() const { return m_mdi; }
    QSplitter* splitter() const { return m_splitter; }
    QWidget* leftPanel() const { return m_left; }

    // Collapses the left panel or brings it back to its last width.
    void toggleLeftPanel();

signals:
    // Emitted once, at the first showing, after FormShow ran (the program
    // attaches the main window's lifecycle).
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TForm4& m_form;
    ui::qt::QtDialogs& m_dialogs;
    QMdiArea* m_mdi = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_left = nullptr;
    int m_restoreWidth = 233;
    bool m_shown = false;
};

} // namespace mivo::mainwin
