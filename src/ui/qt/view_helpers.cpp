#include "ui/qt/view_helpers.h"

#include "ui/form.h"
#include "ui/qt/bind.h"
#include "ui/qt/wrap_layout.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace mivo::ui::qt {

namespace {

// Paints a window's own ground white, under its children. (A style sheet
// would do it too, but a style sheet on a window puts every widget inside it
// under the style-sheet style, which then costs each of them at every polish
// and paint.)
class WhiteGround : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            QPainter painter(static_cast<QWidget*>(watched));
            painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), Qt::white);
        }
        return false;
    }
};

// A label's ground, text colour and weight, without a style sheet.
void setLabelLook(QLabel* l, const QColor& ground, const QColor& ink, bool bold)
{
    QPalette pal = l->palette();
    if (ground.isValid()) {
        pal.setColor(QPalette::Window, ground);
        l->setAutoFillBackground(true);
    }
    if (ink.isValid())
        pal.setColor(QPalette::WindowText, ink);
    l->setPalette(pal);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
}

} // namespace

void setBoldInk(QLabel* label, const QColor& ink)
{
    setLabelLook(label, QColor(), ink, true);
}

FormDialog::FormDialog(Form& form, QWidget* parent, bool fitToContent)
    : QDialog(parent), m_form(form), m_fitToContent(fitToContent)
{
    setObjectName(form.name());
    setWindowTitle(form.caption());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(false);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    form.onCaptionChanged = [this] { setWindowTitle(m_form.caption()); };
}

FormDialog::~FormDialog()
{
    m_form.onCaptionChanged = nullptr;
}

void FormDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    if (m_fitToContent)
        adjustSize();
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

WorkWindowFrame workWindowFrame(QWidget* window, Form& form)
{
    window->setObjectName(form.name());
    window->setWindowTitle(form.caption());
    // Only the window itself is white: its children keep their own grounds.
    // It paints every pixel of its ground itself (opaque), so a child's
    // repaint stops at it instead of repainting the frame behind it.
    window->setAutoFillBackground(false);
    window->setAttribute(Qt::WA_OpaquePaintEvent);
    window->installEventFilter(new WhiteGround(window));

    WorkWindowFrame f;
    f.outer = new QVBoxLayout(window);
    f.outer->setContentsMargins(6, 6, 6, 6);
    f.outer->setSpacing(6);
    auto* band = new QWidget(window);
    band->setObjectName(QStringLiteral("selectionBand"));
    f.band = new WrapLayout(band, 10);
    f.selectors = new QWidget(band);
    f.grid = new QGridLayout(f.selectors);
    f.grid->setContentsMargins(0, 0, 0, 0);
    f.grid->setHorizontalSpacing(6);
    f.grid->setVerticalSpacing(4);
    f.outer->addWidget(band);
    return f;
}

void finishSelectors(WorkWindowFrame& frame, QComboBox* halfYear, int stretch)
{
    for (QComboBox* c : frame.selectors->findChildren<QComboBox*>()) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
    }
    if (halfYear)
        halfYear->setMinimumContentsLength(int(QStringLiteral("Осеннее полугодие").size()) + 1);
    frame.grid->setColumnStretch(1, 1);
    frame.grid->setColumnStretch(3, 1);
    frame.grid->setColumnStretch(5, 1);
    frame.band->addWidget(frame.selectors, stretch);
}

QPushButton* commandButton(Button& control, Dialogs& dialogs, QWidget* parent)
{
    QPushButton* b = button(control, dialogs, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(28);
    return b;
}

QLabel* label(Label& control, QWidget* parent, Qt::Alignment align)
{
    auto* l = new QLabel(parent);
    bind(l, control);
    l->setAlignment(align);
    return l;
}

QLabel* captionLabel(Label& control, QWidget* parent)
{
    QLabel* l = label(control, parent, Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = l->font();
    bold.setBold(true);
    l->setFont(bold);
    return l;
}

QLabel* valueLabel(Label& control, QWidget* parent)
{
    QLabel* l = label(control, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(260);
    return l;
}

QLabel* framedLabel(Label& control, QWidget* parent)
{
    QLabel* l = label(control, parent);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setMargin(2);
    return l;
}

QString figureName(const Label& title, const QString& meaning)
{
    QString prefix = title.caption().trimmed();
    while (prefix.endsWith(QLatin1Char(':')))
        prefix.chop(1);
    return prefix.trimmed() + QStringLiteral(": ") + meaning;
}

void nameFigure(QLabel* figure, Label& control, const QString& name)
{
    figure->setAccessibleName(name);
    figure->setAccessibleDescription(control.caption());
    QPointer<QLabel> w(figure);
    const int id = control.onChanged([w, &control] {
        if (w && w->accessibleDescription() != control.caption())
            w->setAccessibleDescription(control.caption());
    });
    QObject::connect(figure, &QObject::destroyed, figure, [&control, id] { control.removeListener(id); });
}

QLabel* countLabel(Label& control, QWidget* parent, const QString& accessibleName)
{
    QLabel* l = label(control, parent, Qt::AlignCenter);
    if (!accessibleName.isEmpty())
        nameFigure(l, control, accessibleName);
    l->setMinimumWidth(44);
    l->setFrameShape(QFrame::StyledPanel);
    setLabelLook(l, Qt::white, QColor(), true);
    l->setMargin(2);
    // As tall empty as with a figure: the panel keeps its height until
    // there is something to show.
    l->setMinimumHeight(l->fontMetrics().height() + 2 * (l->margin() + l->frameWidth()));
    return l;
}

QComboBox* selector(LookupSelector& control, Label& caption, Dialogs& dialogs, QWidget* parent, QGridLayout* grid,
                    int row, int column, int span)
{
    QLabel* l = label(caption, parent, Qt::AlignRight | Qt::AlignVCenter);
    auto* combo = new QComboBox(parent);
    bind(combo, control, dialogs);
    l->setBuddy(combo);
    grid->addWidget(l, row, column);
    grid->addWidget(combo, row, column + 1, 1, span);
    return combo;
}

QPushButton* button(Button& control, Dialogs& dialogs, QWidget* parent, int minimumWidth)
{
    auto* b = new QPushButton(parent);
    b->setAutoDefault(false);
    bind(b, control, dialogs);
    if (minimumWidth > 0)
        b->setMinimumWidth(minimumWidth);
    return b;
}

QListWidget* checkList(CheckList& control, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    bind(list, control);
    list->setMinimumSize(200, 220);
    return list;
}

QGroupBox* countsPanel(Label& title, std::initializer_list<Label*> captions, std::initializer_list<Label*> values,
                       QWidget* parent, std::initializer_list<QString> meanings)
{
    Q_ASSERT(meanings.size() == values.size());
    auto* box = new QGroupBox(title.caption(), parent);
    box->setObjectName(title.name());
    auto* g = new QGridLayout(box);
    g->setContentsMargins(6, 4, 6, 6);
    int c = 0;
    for (Label* cap : captions) {
        QLabel* l = label(*cap, box, Qt::AlignCenter);
        QFont small = l->font();
        small.setPointSize(8);
        l->setFont(small);
        g->addWidget(l, 0, c++);
    }
    c = 0;
    const QString* meaning = meanings.begin();
    for (Label* v : values) {
        const QString name = meaning != meanings.end() ? figureName(title, *meaning++) : QString();
        g->addWidget(countLabel(*v, box, name), 1, c++);
    }
    return box;
}

QGroupBox* selectionBand(QWidget* parent, const QString& name, std::initializer_list<std::pair<Label*, Label*>> rows)
{
    auto* box = new QGroupBox(parent);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(12);
    int r = 0;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(captionLabel(*caption, box), r, 0);
        grid->addWidget(valueLabel(*value, box), r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

} // namespace mivo::ui::qt
