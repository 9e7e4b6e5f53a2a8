/*
 * Builds a non-modal find dialog owned by a DataGrid and hands each search to DataGrid::find. Both
 * buttons go through run, which reads the text and the case box at the moment of the click, so a
 * change to either applies to the next search. The status label holds only the "Не найдено" note:
 * run sets it after a miss, and it is cleared after a hit, on an empty search and whenever the
 * text is edited.
 */
#include "ui/qt/grid_find_dialog.h"

#include "ui/qt/data_grid.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::ui::qt {

// The grid is the dialog's parent, so Qt deletes the dialog together with the grid and m_grid
// stays usable for the dialog's whole life.
FindDialog::FindDialog(DataGrid* grid) : QDialog(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QStringLiteral("Поиск в таблице"));
    setModal(false);

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    auto* caption = new QLabel(QStringLiteral("&Найти:"), this);
    caption->setBuddy(m_text);
    m_matchCase = new QCheckBox(QStringLiteral("С учётом &регистра"), this);
    m_matchCase->setObjectName(QStringLiteral("FindMatchCase"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));
    // Only the status label is tinted red, since it only ever shows the not-found note.
    QPalette warning = m_status->palette();
    warning.setColor(QPalette::WindowText, QColor(0xB7, 0x1C, 0x1C));
    m_status->setPalette(warning);

    auto* buttons = new QDialogButtonBox(this);
    m_next = buttons->addButton(QStringLiteral("Найти &далее"), QDialogButtonBox::ActionRole);
    m_next->setObjectName(QStringLiteral("FindNext"));
    // As the default button, Find next is what Enter in the text field triggers.
    m_next->setDefault(true);
    m_previous = buttons->addButton(QStringLiteral("Найти &назад"), QDialogButtonBox::ActionRole);
    m_previous->setObjectName(QStringLiteral("FindPrevious"));
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("FindClose"));

    auto* form = new QFormLayout;
    form->addRow(caption, m_text);
    form->addRow(QString(), m_matchCase);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    connect(m_next, &QPushButton::clicked, this, &FindDialog::findNext);
    connect(m_previous, &QPushButton::clicked, this, &FindDialog::findPrevious);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Editing the text removes an earlier "not found", so the note refers to the text last
    // searched.
    connect(m_text, &QLineEdit::textChanged, m_status, &QLabel::clear);
}

QString FindDialog::status() const
{
    return m_status->text();
}

bool FindDialog::findNext()
{
    return run(true);
}

bool FindDialog::findPrevious()
{
    return run(false);
}

bool FindDialog::run(bool forward)
{
    const QString text = m_text->text();
    // An empty text is not searched at all: the note is cleared, nothing moves and false is
    // returned.
    if (text.isEmpty()) {
        m_status->clear();
        return false;
    }
    // The check box is read here, at each search, and turned into the case mode that
    // DataGrid::find expects.
    const bool found = m_grid->find(text, forward, m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    m_status->setText(found ? QString() : QStringLiteral("Не найдено"));
    return found;
}

} // namespace mivo::ui::qt
