#include "load/examiners_dialog_view.h"

#include "load/examiners_dialog.h"
#include "ui/qt/bind.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/qt_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::load {

ExaminersView::ExaminersView(TForm8& form, ui::Dialogs& dialogs, QWidget* parent) : LoadDialogView(form, dialogs, parent)
{
    auto* top = new QGroupBox(this);
    top->setObjectName(QStringLiteral("RzGroupBox1"));
    auto* band = new QGridLayout(top);
    band->setHorizontalSpacing(12);
    int r = 0;
    for (const auto& [caption, value] :
         {std::pair{&form.RzLabel16, &form.RzLabel2}, std::pair{&form.RzLabel17, &form.RzLabel3},
          std::pair{&form.RzLabel18, &form.RzLabel5}, std::pair{&form.RzLabel19, &form.RzLabel6},
          std::pair{&form.RzLabel20, &form.RzLabel7}}) {
        band->addWidget(captionLabel(*caption, top), r, 0);
        band->addWidget(valueLabel(*value, top), r, 1);
        ++r;
    }
    band->setColumnStretch(1, 1);

    auto* buttons = new QGroupBox(this);
    buttons->setObjectName(QStringLiteral("RzGroupBox2"));
    auto* row = new QHBoxLayout(buttons);
    for (ui::Button* control : {&form.RzBitBtn2, &form.RzBitBtn3, &form.RzBitBtn7}) {
        auto* b = new QPushButton(buttons);
        b->setAutoDefault(false);
        ui::qt::bind(b, *control, dialogs);
        b->setMinimumWidth(110);
        row->addWidget(b);
    }
    row->addStretch(1);

    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, this);
    m_grid->setMinimumSize(560, 260);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(buttons);
    layout->addWidget(m_grid, 1);

    m_fitToContent = true;
    m_showStep = [&form] { form.FormShow(); };
    m_closeQuery = [&form] { return form.FormCloseQuery(); };
}

void registerExaminersView(ui::qt::QtDialogs& dialogs)
{
    dialogs.registerView<TForm8>([](TForm8& form, ui::qt::QtDialogs& d, QWidget* parent) -> QDialog* {
        return new ExaminersView(form, d, parent);
    });
}

} // namespace mivo::load
