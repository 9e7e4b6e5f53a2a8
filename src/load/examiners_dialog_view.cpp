#include "load/examiners_dialog_view.h"

#include "load/examiners_dialog.h"
#include "ui/qt/bind.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/qt_dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::load {

ExaminersView::ExaminersView(TForm8& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent, /*fitToContent=*/true)
{
    auto* top = ui::qt::selectionBand(this, QStringLiteral("RzGroupBox1"),
                                      {{&form.RzLabel16, &form.RzLabel2},
                                       {&form.RzLabel17, &form.RzLabel3},
                                       {&form.RzLabel18, &form.RzLabel5},
                                       {&form.RzLabel19, &form.RzLabel6},
                                       {&form.RzLabel20, &form.RzLabel7}});

    auto* buttons = new QGroupBox(this);
    buttons->setObjectName(QStringLiteral("RzGroupBox2"));
    auto* row = new QHBoxLayout(buttons);
    for (ui::Button* control : {&form.RzBitBtn2, &form.RzBitBtn3, &form.RzBitBtn7})
        row->addWidget(ui::qt::button(*control, dialogs, buttons, 110));
    row->addStretch(1);

    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, this);
    m_grid->setMinimumSize(560, 260);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(buttons);
    layout->addWidget(m_grid, 1);
}

QWidget* ExaminersKind::view(TForm8& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new ExaminersView(form, dialogs, parent);
}

} // namespace mivo::load
