#include "load/add_group_dialog_view.h"

#include "load/add_group_dialog.h"
#include "ui/qt/bind.h"
#include "ui/qt/qt_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::load {

using ui::qt::framedLabel;
using ui::qt::valueLabel;

AddGroupView::AddGroupView(TForm9& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent, /*fitToContent=*/true)
{
    // --- top band ---------------------------------------------------------------
    auto* top = new QGroupBox(this);
    top->setObjectName(QStringLiteral("RzGroupBox1"));
    auto* topGrid = new QGridLayout(top);
    auto* teacher = new QLabel(top);
    ui::qt::bind(teacher, form.RzLabel2);
    QFont big = teacher->font();
    big.setBold(true);
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 1.4);
    teacher->setFont(big);
    teacher->setAlignment(Qt::AlignCenter);
    topGrid->addWidget(teacher, 0, 0, 1, 2);
    int r = 1;
    for (const auto& [caption, value] :
         {std::pair {&form.RzLabel1, &form.RzLabel3}, std::pair {&form.RzLabel4, &form.RzLabel5},
          std::pair {&form.RzLabel6, &form.RzLabel7}, std::pair {&form.RzLabel8, &form.RzLabel9}}) {
        topGrid->addWidget(framedLabel(*caption, top), r, 0);
        topGrid->addWidget(valueLabel(*value, top), r, 1);
        ++r;
    }
    topGrid->setColumnStretch(1, 1);

    // --- hours and groups ----------------------------------------------------------
    auto* lower = new QGroupBox(this);
    lower->setObjectName(QStringLiteral("RzGroupBox2"));
    auto* grid = new QGridLayout(lower);
    grid->addWidget(framedLabel(form.RzLabel13, lower), 0, 0, 1, 3);
    grid->addWidget(framedLabel(form.RzLabel10, lower), 1, 0);
    grid->addWidget(framedLabel(form.RzLabel12, lower), 1, 1);
    grid->addWidget(framedLabel(form.RzLabel11, lower), 1, 2);

    grid->addWidget(ui::qt::checkList(form.CheckListBox1, lower), 2, 0);

    grid->addWidget(ui::qt::button(form.RzBitBtn1, dialogs, lower, 110), 2, 1, Qt::AlignCenter);

    auto* own = new QListWidget(lower);
    ui::qt::bind(own, form.ListBox1);
    own->setMinimumSize(200, 220);
    grid->addWidget(own, 2, 2);
    grid->setRowStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(top);
    layout->addWidget(lower);
}

QWidget* CopyToGroupsKind::view(TForm9& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new AddGroupView(form, dialogs, parent);
}

} // namespace mivo::load
