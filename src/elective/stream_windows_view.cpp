#include "elective/stream_windows_view.h"

#include "common/globals.h"
#include "db/data_module2.h"
#include "elective/stream_dialogs.h"
#include "elective/stream_window.h"
#include "ui/qt/bind.h"
#include "ui/qt/bind_field.h"
#include "ui/qt/data_grid.h"
#include "ui/qt/qt_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

namespace mivo::elective {

using ui::qt::button;
using ui::qt::captionLabel;

namespace {

// A drop-down that shows its chosen item centred, as the stream box shows
// the stream's number; the items of its list are centred too.
class CentredComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QString text = option.currentText;
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        painter.drawText(field, Qt::AlignCenter, text);
    }
};

// The shaded read-only fields of the stream window.
void shade(QLineEdit* edit)
{
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #EDEDED; }"));
}

// A caption with its read-only field beside it, in a grid row.
QLineEdit* textRow(ui::Label& caption, ui::TextEdit& control, ui::Dialogs& dialogs, QWidget* parent, QGridLayout* grid,
                   int row)
{
    QLabel* label = captionLabel(caption, parent);
    auto* edit = new QLineEdit(parent);
    ui::qt::bind(edit, control, dialogs);
    edit->setMinimumWidth(420);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

QLineEdit* fieldRow(ui::Label& caption, ui::FieldEdit& control, ui::Dialogs& dialogs, QWidget* parent,
                    QGridLayout* grid, int row)
{
    QLabel* label = captionLabel(caption, parent);
    auto* edit = new QLineEdit(parent);
    ui::qt::bind(edit, control, dialogs);
    edit->setMaxLength(StreamDialogBase::kNameLength);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// The number field of both dialogs: read-only, centred, pale yellow.
QLineEdit* numberRow(ui::Label& caption, ui::NumericEdit& control, QWidget* parent, QGridLayout* grid, int row)
{
    QLabel* label = captionLabel(caption, parent);
    auto* edit = new QLineEdit(parent);
    ui::qt::bind(edit, control);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #FFFFE1; }"));
    edit->setMaximumWidth(120);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1, Qt::AlignLeft);
    return edit;
}

// The kind-of-classes box of both dialogs.
QComboBox* kindRow(StreamDialogBase& form, ui::Dialogs& dialogs, QWidget* parent, QGridLayout* grid, int row)
{
    QLabel* label = captionLabel(form.RzLabel1, parent);
    auto* combo = new QComboBox(parent);
    ui::qt::bind(combo, form.DBLookupComboboxEh1, dialogs);
    combo->setMinimumContentsLength(24);
    label->setBuddy(combo);
    grid->addWidget(label, row, 0);
    grid->addWidget(combo, row, 1);
    return combo;
}

} // namespace

// --- the stream window ---------------------------------------------------------

StreamWindowView::StreamWindowView(TForm12& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent, /*fitToContent=*/true)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);

    // --- the elective window's selection and the stream buttons --------------
    auto* band = new QGroupBox(this);
    band->setObjectName(QStringLiteral("selectionBand"));
    auto* bandGrid = new QGridLayout(band);
    bandGrid->setHorizontalSpacing(10);
    bandGrid->setVerticalSpacing(3);
    const std::pair<ui::Label*, ui::TextEdit*> rows[] = {
        {&form.RzLabel4, &form.cxTextEdit1}, {&form.RzLabel5, &form.cxTextEdit2}, {&form.RzLabel6, &form.cxTextEdit3},
        {&form.RzLabel7, &form.cxTextEdit4}, {&form.RzLabel8, &form.cxTextEdit5}, {&form.RzLabel9, &form.cxTextEdit6},
        {&form.RzLabel10, &form.cxTextEdit7}};
    int r = 0;
    for (const auto& [caption, edit] : rows)
        textRow(*caption, *edit, dialogs, band, bandGrid, r++);
    bandGrid->setColumnStretch(1, 1);
    auto* streamButtons = new QHBoxLayout;
    streamButtons->addWidget(button(form.RzBitBtn1, dialogs, band, 180));
    streamButtons->addWidget(button(form.RzBitBtn2, dialogs, band, 180));
    streamButtons->addStretch(1);
    bandGrid->addLayout(streamButtons, r, 1);
    layout->addWidget(band);

    // --- the stream -------------------------------------------------------------
    auto* stream = new QWidget(this);
    auto* streamGrid = new QGridLayout(stream);
    streamGrid->setContentsMargins(10, 4, 10, 4);
    streamGrid->setHorizontalSpacing(10);
    QLabel* boxCaption = captionLabel(form.RzLabel2, stream);
    auto* box = new CentredComboBox(stream);
    ui::qt::bind(box, form.DBLookupComboboxEh1, dialogs);
    box->setMinimumWidth(120);
    boxCaption->setBuddy(box);
    streamGrid->addWidget(boxCaption, 0, 0);
    streamGrid->addWidget(box, 0, 1, Qt::AlignLeft);
    // The numbers stand centred in the open list as well; each tells its
    // kind of classes and whole name when pointed at.
    db::Dataset* streams = &app::DM2->ADOQ_subgroup;
    QPointer<QComboBox> guard(box);
    const auto centreItems = [guard, streams] {
        if (!guard)
            return;
        const int kind = streams->fieldIndex(QStringLiteral("vid_zaniatiy"));
        const int name = streams->fieldIndex(QStringLiteral("dop_potokname"));
        for (int i = 0; i < guard->count(); ++i) {
            guard->setItemData(i, int(Qt::AlignCenter), Qt::TextAlignmentRole);
            if (streams->isOpen() && i < streams->recordCount() && kind >= 0 && name >= 0) {
                QStringList parts {streams->value(i, kind).toString(), streams->value(i, name).toString()};
                parts.removeAll(QString());
                guard->setItemData(i, parts.join(QStringLiteral(" — ")), Qt::ToolTipRole);
            }
        }
    };
    centreItems();
    ui::qt::keepWhile(box, streams->addListener(
                               [centreItems](const db::DatasetEvent& e) {
                                   if (e.kind == db::DatasetEvent::Kind::Opened)
                                       centreItems();
                               },
                               /*view=*/true));
    shade(textRow(form.RzLabel1, form.DBEditEh1, dialogs, stream, streamGrid, 1));
    shade(textRow(form.RzLabel3, form.DBEditEh2, dialogs, stream, streamGrid, 2));
    streamGrid->setColumnStretch(1, 1);
    layout->addWidget(stream);

    // --- planned students -------------------------------------------------------
    auto* students = new QGroupBox(form.RzGroupBox1.caption(), this);
    students->setObjectName(form.RzGroupBox1.name());
    // A banner: the title stands out above its contents.
    students->setStyleSheet(QStringLiteral("QGroupBox#RzGroupBox1 { font-weight: bold; }"
                                           "QGroupBox#RzGroupBox1 * { font-weight: normal; }"));
    auto* studentsLayout = new QVBoxLayout(students);
    auto* strip = new QHBoxLayout;
    for (ui::Button* control : {&form.RzBitBtn4, &form.RzBitBtn6, &form.RzBitBtn7, &form.RzBitBtn5})
        strip->addWidget(button(*control, dialogs, students, 110));
    strip->addStretch(1);
    studentsLayout->addLayout(strip);
    m_grid = new ui::qt::DataGrid(form.DBGridEh1, dialogs, students);
    m_grid->setMinimumSize(560, 200);
    studentsLayout->addWidget(m_grid, 1);
    layout->addWidget(students, 1);

    auto* status = new QStatusBar(this);
    status->setObjectName(form.RzStatusBar1.name());
    status->setSizeGripEnabled(false);
    auto* statusText = new QLabel(status);
    ui::qt::bind(statusText, form.RzStatusBar1);
    status->addWidget(statusText, 1);
    layout->addWidget(status);
}

// --- the two dialogs -------------------------------------------------------------

AddStreamView::AddStreamView(TForm13& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent, /*fitToContent=*/true)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    numberRow(form.RzLabel2, form.RzNumericEdit1, this, grid, 0);
    QComboBox* kind = kindRow(form, dialogs, this, grid, 1);

    QLabel* nameCaption = captionLabel(form.RzLabel3, this);
    auto* name = new QLineEdit(this);
    ui::qt::bind(name, form.Edit2, dialogs);
    name->setMaxLength(StreamDialogBase::kNameLength);
    name->setMinimumWidth(360);
    nameCaption->setBuddy(name);
    grid->addWidget(nameCaption, 2, 0);
    grid->addWidget(name, 2, 1);

    grid->addWidget(captionLabel(form.RzLabel4, this), 3, 0);
    QLabel* sample = ui::qt::label(form.RzLabel5, this);
    sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(sample, 3, 1);

    // Enter creates the stream (the name is tidied first: Enter ends its
    // editing as leaving the field does).
    QPushButton* create = button(form.RzBitBtn2, dialogs, this, 180);
    create->setDefault(true);
    grid->addWidget(create, 4, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    kind->setFocus();
}

EditStreamView::EditStreamView(TForm14& form, ui::Dialogs& dialogs, QWidget* parent)
    : ui::qt::FormDialog(form, parent, /*fitToContent=*/true)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    numberRow(form.RzLabel2, form.RzNumericEdit1, this, grid, 0);
    QComboBox* kind = kindRow(form, dialogs, this, grid, 1);
    QLineEdit* name = fieldRow(form.RzLabel3, form.DBEditEh1, dialogs, this, grid, 2);
    name->setMinimumWidth(360);
    // Enter saves the new name.
    QPushButton* save = button(form.RzBitBtn2, dialogs, this, 180);
    save->setDefault(true);
    grid->addWidget(save, 3, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    kind->setFocus();
}

QWidget* StreamWindowKind::view(TForm12& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new StreamWindowView(form, dialogs, parent);
}

QWidget* AddStreamKind::view(TForm13& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new AddStreamView(form, dialogs, parent);
}

QWidget* EditStreamKind::view(TForm14& form, ui::qt::QtDialogs& dialogs, QWidget* parent)
{
    return new EditStreamView(form, dialogs, parent);
}

} // namespace mivo::elective
