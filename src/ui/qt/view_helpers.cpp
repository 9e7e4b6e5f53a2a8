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
    // A dialog closes on Escape, through its close query, unless a grid or
    // a drop-down inside it used the key.
    form.setClosesOnEscape(true);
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
    follow(figure, control, [w, &control] {
        if (w && w->accessibleDescription() != control.caption())
            w->setAccessibleDescription(control.caption());
    });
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

namespace {

// The position the mnemonic of that letter takes in a caption: its first
// occurrence at the start of a word, else its first occurrence; -1 when the
// caption does not have it.
qsizetype mnemonicPosition(const QString& caption, QChar letter)
{
    const QChar wanted = letter.toLower();
    qsizetype any = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i).toLower() != wanted)
            continue;
        if (i == 0 || !caption.at(i - 1).isLetterOrNumber())
            return i;
        if (any < 0)
            any = i;
    }
    return any;
}

// The letter a text underlines ("&x"), null when none.
QChar mnemonicOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

const char* const kMnemonicProperty = "mivoMnemonic";

// Alt+letter takes the focus to its button before the button is pressed, as
// a mouse click does, so a cell editor open in the window hands its value
// to the grid first (Qt alone presses the button and leaves the focus).
class FocusOnMnemonic : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut) {
            auto* button = static_cast<QWidget*>(watched);
            if (button->isEnabled() && button->focusPolicy() != Qt::NoFocus && !button->hasFocus())
                button->setFocus(Qt::ShortcutFocusReason);
        }
        return false;
    }
};

} // namespace

QString withMnemonic(const QString& caption, QChar letter)
{
    QString text = caption;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (letter.isNull())
        return text;
    const qsizetype at = mnemonicPosition(caption, letter);
    if (at < 0)
        return text;
    // Positions move by one for each "&" doubled before the letter.
    const qsizetype shift = caption.left(at).count(QLatin1Char('&'));
    text.insert(at + shift, QLatin1Char('&'));
    return text;
}

QString plainCaption(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

void assignMnemonics(QWidget* window)
{
    QList<QChar> used;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        const QChar c = mnemonicOf(l->text());
        if (!c.isNull())
            used << c;
    }
    // A window shown inside another (a work window in the main window)
    // shares the Alt+letters of the buttons around it, not of its sister
    // windows (Qt lets only the active sub-window's letters act).
    if (QWidget* top = window->window(); top != window) {
        for (QPushButton* b : top->findChildren<QPushButton*>()) {
            if (window->isAncestorOf(b))
                continue;
            bool inSubWindow = false;
            for (QWidget* p = b->parentWidget(); p && p != top; p = p->parentWidget())
                inSubWindow = inSubWindow || p->windowType() == Qt::SubWindow;
            const QChar c = mnemonicOf(b->text());
            if (!inSubWindow && !c.isNull())
                used << c;
        }
    }
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* b : buttons) {
        const QChar c = mnemonicOf(b->text());
        if (!c.isNull())
            used << c;
    }
    for (QPushButton* b : buttons) {
        const QString caption = b->text();
        if (caption.trimmed().isEmpty() || !mnemonicOf(caption).isNull())
            continue;
        QChar chosen;
        // The start of a word first, then any letter of the caption.
        for (int pass = 0; pass < 2 && chosen.isNull(); ++pass) {
            for (qsizetype i = 0; i < caption.size(); ++i) {
                const QChar c = caption.at(i);
                const bool wordStart = i == 0 || !caption.at(i - 1).isLetterOrNumber();
                if (!c.isLetter() || (pass == 0 && !wordStart) || used.contains(c.toLower()))
                    continue;
                chosen = c.toLower();
                break;
            }
        }
        if (chosen.isNull())
            continue;
        used << chosen;
        b->setProperty(kMnemonicProperty, chosen);
        b->installEventFilter(new FocusOnMnemonic(b));
        b->setText(withMnemonic(caption, chosen));
    }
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
