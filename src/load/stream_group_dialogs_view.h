#pragma once

#include "ui/qt/view_helpers.h"

class QPushButton;

namespace mivo::ui {
class Dialogs;
}

namespace mivo::load {

class TForm5;
class TForm6;

// "Добавить группы": the candidate groups with check marks on the left, the
// teacher's groups on the right.
class AddGroupsToStreamView : public ui::qt::FormDialog {
public:
    AddGroupsToStreamView(TForm5& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);
};

// "Изменить лекционные часы": the stream's groups on the left, the current
// and the new hours on the right; Enter presses "Изменить".
class ChangeStreamLecturesView : public ui::qt::FormDialog {
public:
    ChangeStreamLecturesView(TForm6& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_newHours = nullptr;
    QPushButton* m_change = nullptr;
};

} // namespace mivo::load
