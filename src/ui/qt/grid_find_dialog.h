#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace mivo::ui::qt {

class DataGrid;

// The grid's find dialog (Ctrl+F): looks for a text in the cells of the
// visible columns, from the current cell on, forwards or backwards, past the
// end round to the start. The cell found becomes the current cell (leaving
// an edited row saves it, as a move by hand does). It stays open beside the
// grid until closed.
class FindDialog : public QDialog {
    Q_OBJECT

public:
    explicit FindDialog(DataGrid* grid);

    QLineEdit* textEdit() const { return m_text; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    // "Не найдено" after a search without a match; empty otherwise.
    QString status() const;

    // The two buttons.
    bool findNext();
    bool findPrevious();

private:
    bool run(bool forward);

    DataGrid* m_grid;
    QLineEdit* m_text;
    QCheckBox* m_matchCase;
    QLabel* m_status;
    QPushButton* m_next;
    QPushButton* m_previous;
};

} // namespace mivo::ui::qt
