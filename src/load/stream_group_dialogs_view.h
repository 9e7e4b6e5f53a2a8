#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace mivo::ui {
class Dialogs;
class Form;
class Label;
}
namespace mivo::ui::qt {
class QtDialogs;
}

namespace mivo::load {

class TForm5;
class TForm6;

// The frame the distribution window's dialogs share: a white window centred
// on the screen with only the close box in its title bar. The first showing
// runs the screen model's show step (an error shows the error box, the
// dialog stays); closing with the close box asks the close step, if any
// (an error or false keeps the window open). Escape does not close it: the
// dialogs have no Cancel button.
class LoadDialogView : public QDialog {
public:
    LoadDialogView(ui::Form& form, ui::Dialogs& dialogs, QWidget* parent);
    ~LoadDialogView() override;

protected:
    // The screen model's steps, set by the concrete view.
    std::function<void()> m_showStep;
    std::function<bool()> m_closeQuery;
    // After the show step: the window takes the size of its content.
    bool m_fitToContent = false;

    ui::Dialogs& m_dialogs;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ui::Form& m_form;
    bool m_shown = false;
};

// A bold caption label ("Кафедра:") bound to its control.
QLabel* captionLabel(ui::Label& control, QWidget* parent);
// A value label bound to its control, its text selectable with the mouse.
QLabel* valueLabel(ui::Label& control, QWidget* parent);

// "Добавить группы": the candidate groups with check marks on the left, the
// teacher's groups on the right.
class AddGroupsToStreamView : public LoadDialogView {
public:
    AddGroupsToStreamView(TForm5& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);
};

// "Изменить лекционные часы": the stream's groups on the left, the current
// and the new hours on the right; Enter presses "Изменить".
class ChangeStreamLecturesView : public LoadDialogView {
public:
    ChangeStreamLecturesView(TForm6& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_newHours = nullptr;
    QPushButton* m_change = nullptr;
};

// Tells the Qt Dialogs port to show TForm5 and TForm6 with these views.
void registerStreamGroupViews(ui::qt::QtDialogs& dialogs);

} // namespace mivo::load
