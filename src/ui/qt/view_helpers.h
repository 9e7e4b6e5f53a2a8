#pragma once

#include <QColor>

#include <QDialog>

#include <initializer_list>
#include <utility>

class QComboBox;
class QGridLayout;
class QVBoxLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace mivo::ui {
class Button;
class CheckList;
class Dialogs;
class Form;
class Label;
class LookupSelector;
} // namespace mivo::ui

// The pieces every window's view is built from, so that a view is mostly a
// list of its controls: the dialog frame, labels, selectors with their
// captions, buttons, panels of counts and the selection band.
namespace mivo::ui::qt {

// The frame of the program's dialogs: a white window with only the close box
// in its title bar, centred on the screen at its first showing (after the
// model's FormShow ran). With fitToContent it then takes the size of its
// content. The lifecycle (FormShow, FormCloseQuery, FormClose) is run by the
// Dialogs port, not by the frame.
class FormDialog : public QDialog {
public:
    FormDialog(Form& form, QWidget* parent, bool fitToContent = false);
    ~FormDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Form& m_form;
    bool m_fitToContent;
    bool m_placed = false;
};

class WrapLayout;

// The frame of a work window: white, its parts one under another (outer),
// and on top a selection band that wraps (band), whose first block is the
// grid of selectors (selectors, grid). The view places its selectors in the
// grid, calls finishSelectors, then adds its panels to the band and its
// commands and grid to outer.
struct WorkWindowFrame {
    QVBoxLayout* outer = nullptr;
    WrapLayout* band = nullptr;
    QWidget* selectors = nullptr;
    QGridLayout* grid = nullptr;
};
WorkWindowFrame workWindowFrame(QWidget* window, Form& form);
// The drop-downs take their width from the band, not from their longest
// entry (a discipline's name would push the panels off the screen); the
// half-year box always shows "Осеннее полугодие" whole. The selector block
// joins the band with the given stretch.
void finishSelectors(WorkWindowFrame& frame, QComboBox* halfYear, int stretch = 3);
// A work window's command button: a hand cursor and a steady height.
QPushButton* commandButton(Button& control, Dialogs& dialogs, QWidget* parent);

// A label bound to its control.
QLabel* label(Label& control, QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// A bold caption, right-aligned ("Кафедра:").
QLabel* captionLabel(Label& control, QWidget* parent);
// A value whose text the user can select with the mouse.
QLabel* valueLabel(Label& control, QWidget* parent);
// A value in a sunken frame.
QLabel* framedLabel(Label& control, QWidget* parent);
// A label's text in bold and in a colour, without a style sheet.
void setBoldInk(QLabel* label, const QColor& ink);
// A count in a white box, bold and centred (the students' and plan panels).
// With a name, screen readers call it so (see nameFigure).
QLabel* countLabel(Label& control, QWidget* parent, const QString& accessibleName = {});
// The name of a figure under a panel's title: the title without its colon,
// then what the figure counts ("Действующих студентов: бюджетников").
QString figureName(const Label& title, const QString& meaning);
// Names a label that shows a figure for screen readers: the name says what
// the figure is, the description carries the figure itself and follows it
// (a named label's own text is not read out). Only for values: a label or
// button that shows its own meaning keeps its text as its name.
void nameFigure(QLabel* figure, Label& control, const QString& name);

// A drop-down over a lookup selector with its caption as buddy (so its
// accessible name is the caption), placed in a grid: the caption at
// (row, column), the drop-down beside it over span columns.
QComboBox* selector(LookupSelector& control, Label& caption, Dialogs& dialogs, QWidget* parent, QGridLayout* grid,
                    int row, int column, int span = 1);

// A push button bound to its control. A dialog's buttons never press
// themselves on Enter (autoDefault off).
QPushButton* button(Button& control, Dialogs& dialogs, QWidget* parent, int minimumWidth = 0);

// Alt+letter for the push buttons of a window (run by the window's
// lifecycle at its first showing): each button with a caption gets a letter
// of its own within the window and the buttons of the window around it, the first letter of one of its words where
// possible, else another of its letters; letters the window's captions
// already underline are left to them. Only the widget's text gets the "&":
// the caption of the control stays as it is, and a caption the logic
// changes later keeps its letter where it still has it.
void assignMnemonics(QWidget* window);
// A caption with "&" before the letter (its first occurrence at the start
// of a word, else its first occurrence); unchanged when the letter is null
// or not in it. A "&" of the caption itself is doubled.
QString withMnemonic(const QString& caption, QChar letter);
// The text without its mnemonic marks, as the caption was given.
QString plainCaption(const QString& text);

// A list with check marks bound to its control.
QListWidget* checkList(CheckList& control, QWidget* parent);

// A panel of counts under its title: captions on top, values under them;
// each value is named by the title and its meaning (figureName), given in
// the order of the values.
QGroupBox* countsPanel(Label& title, std::initializer_list<Label*> captions, std::initializer_list<Label*> values,
                       QWidget* parent, std::initializer_list<QString> meanings);

// The selection band at the top of a dialog: one bold caption and its value
// per row.
QGroupBox* selectionBand(QWidget* parent, const QString& name, std::initializer_list<std::pair<Label*, Label*>> rows);

} // namespace mivo::ui::qt
