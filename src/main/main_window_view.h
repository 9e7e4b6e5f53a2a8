#pragma once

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
class MainWindowView : public QMainWindow {
    Q_OBJECT
public:
    MainWindowView(TForm4& form, ui::qt::QtDialogs& dialogs, QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return m_mdi; }
    QSplitter* splitter() const { return m_splitter; }
    QWidget* leftPanel() const { return m_left; }

    // Collapses the left panel or brings it back to its last width.
    void toggleLeftPanel();

signals:
    // Emitted once, at the first showing, after FormShow ran.
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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
