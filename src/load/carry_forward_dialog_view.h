#pragma once

#include "ui/qt/view_helpers.h"

class QTableView;

namespace mivo::ui {
class Dialogs;
}

namespace mivo::load {

class CarryForwardDialog;

// "Как в прошлом году": the year and the department on top with the share
// the plan may differ by, the proposed rows in a table (a check box per
// row, a teacher to choose where last year's is gone, the hours per kind,
// the reason of every row left out), and the commands under it. It takes
// most of the screen, so that the rows of a department's year can be read.
class CarryForwardView : public ui::qt::FormDialog {
public:
    CarryForwardView(CarryForwardDialog& form, ui::Dialogs& dialogs, QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }

private:
    QTableView* m_table = nullptr;
};

} // namespace mivo::load
