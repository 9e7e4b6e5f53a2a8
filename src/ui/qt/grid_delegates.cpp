#include "ui/qt/grid_delegates.h"

#include "ui/qt/text_cache.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QtMath>

namespace mivo::ui::qt {

namespace {

using CellState = DatasetModel::CellState;

CellState stateOf(const QModelIndex& index)
{
    return CellState(index.data(DatasetModel::EditStateRole).toInt());
}

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// A click only toggles a check box on the current row: the first click on
// another row makes that row current (saving the row left).
bool isCurrentRow(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return !view || view->currentIndex().row() == index.row();
}

// The colour group the style paints an item in.
QPalette::ColorGroup colourGroup(const QStyleOptionViewItem& opt)
{
    const bool enabled = opt.widget ? opt.widget->isEnabled() : bool(opt.state & QStyle::State_Enabled);
    QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    return group;
}

// The pen the style writes an item's text with.
QColor textColour(const QStyleOptionViewItem& opt)
{
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    return opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

// Paints an item as the style does (background, selection, focus), with its
// text laid out once and kept (text_cache.h) rather than laid out at every
// paint. Returns false, painting nothing, when the text does not fit on one
// line within the style's margins (or, with `elide`, cut with an ellipsis as
// the style would cut it): the caller then paints it its own way.
bool paintWithCachedText(QPainter* painter, QStyleOptionViewItem& opt, QStyle* style, bool elide)
{
    if (opt.text.isEmpty() || !isSingleLine(opt.text))
        return false;
    // Without the text the style would highlight only where the text was;
    // a table highlights the whole cell.
    if ((opt.state & QStyle::State_Selected) && !opt.showDecorationSelected)
        return false;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    // A cell of text alone lays its text over the whole cell; asking the
    // style for that rectangle would lay the text out to measure it.
    const bool textAlone
        = !(opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration))
        && opt.decorationPosition == QStyleOptionViewItem::Left && opt.direction == Qt::LeftToRight;
    const QRect textRect = (textAlone ? opt.rect : style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget))
                               .adjusted(margin, 0, -margin, 0);
    QString shown = opt.text;
    if (gridTextCache().get(shown, opt.font).size().width() > textRect.width()) {
        // Too wide: cut with an ellipsis as the style cuts it, once.
        if (!elide || opt.textElideMode == Qt::ElideNone || textRect.width() <= 0)
            return false;
        shown = gridTextCache().elided(shown, opt.font, textRect.width(), opt.textElideMode);
        if (gridTextCache().get(shown, opt.font).size().width() > textRect.width())
            return false;
    }
    opt.text.clear();
    if (textAlone && !(opt.state & QStyle::State_HasFocus)) {
        // The ground as the style lays it under a cell of text alone: the
        // highlight of a selected cell, else the cell's own background.
        if (opt.state & QStyle::State_Selected)
            painter->fillRect(opt.rect, opt.palette.brush(colourGroup(opt), QPalette::Highlight));
        else if (opt.backgroundBrush.style() != Qt::NoBrush) {
            const QPointF origin = painter->brushOrigin();
            painter->setBrushOrigin(opt.rect.topLeft());
            painter->fillRect(opt.rect, opt.backgroundBrush);
            painter->setBrushOrigin(origin);
        }
    } else {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }
    const QPen before = painter->pen();
    painter->setPen(textColour(opt));
    drawCachedLine(painter, textRect, opt.displayAlignment, shown, opt.font);
    painter->setPen(before);
    return true;
}

} // namespace

int widestNumberWidth(const QFont& font)
{
    // In fractions of a pixel: a text's advance is not the sum of its
    // characters' rounded advances.
    const QFontMetricsF fm(font);
    qreal digit = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        digit = qMax(digit, fm.horizontalAdvance(QChar(c)));
    const qreal widest = qMax(5 * digit + fm.horizontalAdvance(QLatin1Char(',')),
                              fm.horizontalAdvance(QStringLiteral("0000,0")));
    return qMax(qCeil(widest), QFontMetrics(font).horizontalAdvance(QStringLiteral("0000,0")));
}

void drawFittedText(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text, QFont font,
                    int advance)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    if (advance >= 0 && advance <= rect.width()) {
        // Known to fit: as it is.
        if (drawCachedLine(painter, rect, alignment, text, font))
            return;
        const QFont before = painter->font();
        painter->setFont(font);
        painter->drawText(rect, int(alignment | Qt::TextSingleLine), text);
        painter->setFont(before);
        return;
    }
    const qreal full = font.pointSizeF() > 0 ? font.pointSizeF() : 9.0;
    qreal size = full;
    while (QFontMetrics(font).horizontalAdvance(text) > rect.width() && size > full * 0.75) {
        size = qMax(full * 0.75, size - 0.5);
        font.setPointSizeF(size);
    }
    painter->save();
    painter->setFont(font);
    const QFontMetrics fm(font);
    const QString shown
        = fm.horizontalAdvance(text) > rect.width() ? fm.elidedText(text, Qt::ElideRight, rect.width()) : text;
    painter->drawText(rect, int(alignment | Qt::TextSingleLine), shown);
    painter->restore();
}

// --- CellDelegate -----------------------------------------------------------------

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (stateOf(index) == CellState::Failed)
        option->backgroundBrush = QColor(0xFF, 0xD9, 0xD9);
}

void CellDelegate::paintMark(QPainter* painter, const QRect& rect, const QModelIndex& index)
{
    const CellState state = stateOf(index);
    if (state == CellState::Clean)
        return;
    const int size = qMin(7, qMin(rect.width(), rect.height()) / 2);
    QPainterPath corner;
    corner.moveTo(rect.topLeft());
    corner.lineTo(rect.left() + size, rect.top());
    corner.lineTo(rect.left(), rect.top() + size);
    corner.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(corner, state == CellState::Failed ? QColor(0xC6, 0x28, 0x28) : QColor(0x1E, 0x6F, 0xD9));
    painter->restore();
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = styleOf(option);
    if (!paintWithCachedText(painter, opt, style, true))
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
    paintMark(painter, option.rect, index);
}

bool CellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.data(Qt::ToolTipRole).toString().isEmpty()) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (!opt.text.isEmpty() && QFontMetrics(opt.font).horizontalAdvance(opt.text) > option.rect.width() - 6) {
            QToolTip::showText(event->globalPos(), opt.text, view->viewport(), option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
    return edit;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // The text shown: numbers with the comma, or what the user typed
        // last when it was refused, so it can be corrected.
        edit->setText(index.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// --- NumberDelegate ---------------------------------------------------------------

QWidget* NumberDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QWidget* editor = CellDelegate::createEditor(parent, option, index);
    editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return editor;
}

void NumberDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = styleOf(option);
    // A number too wide is drawn smaller, never cut (below).
    if (paintWithCachedText(painter, opt, style, false)) {
        paintMark(painter, option.rect, index);
        return;
    }
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, option.widget);
    if (opt.text.isEmpty() || opt.fontMetrics.horizontalAdvance(opt.text) <= textRect.width() - 2 * margin) {
        // Fits (on more than one line, or highlighted only under its text):
        // drawn as the base delegate draws it.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
        paintMark(painter, option.rect, index);
        return;
    }
    // Too wide for the usual margins: the background as usual, the number
    // with a margin of kNumberMargin and, when needed, a smaller font.
    const QString text = opt.text;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);
    painter->save();
    painter->setPen(textColour(opt));
    drawFittedText(painter, option.rect.adjusted(kNumberMargin, 0, -kNumberMargin, 0), opt.displayAlignment, text,
                   opt.font);
    painter->restore();
    paintMark(painter, option.rect, index);
}

// --- LookupDelegate ---------------------------------------------------------------

QWidget* LookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* combo = new QComboBox(parent);
    combo->setFrame(false);
    combo->setMaxVisibleItems(20);
    combo->setAccessibleName(
        index.model()->headerData(index.column(), Qt::Horizontal, Qt::AccessibleTextRole).toString());
    if (const auto* model = qobject_cast<const DatasetModel*>(index.model()))
        for (const auto& [text, key] : model->lookupItems(index.column()))
            combo->addItem(text, key);
    // A pick is written at once and closes the editor: the user sees the
    // choice take effect without a further key.
    auto* self = const_cast<LookupDelegate*>(this);
    connect(combo, &QComboBox::activated, self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo, QAbstractItemDelegate::SubmitModelCache);
    });
    if (m_popupOnOpen)
        QMetaObject::invokeMethod(combo, &QComboBox::showPopup, Qt::QueuedConnection);
    return combo;
}

void LookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    // An empty key names no row of the list, as the cell shows.
    const QVariant key = index.data(DatasetModel::KeyRole);
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0 && !key.isNull(); ++i)
        if (db::sameKey(combo->itemData(i), key))
            found = i;
    combo->setCurrentIndex(found);
}

void LookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || combo->currentIndex() < 0)
        return;
    model->setData(index, combo->currentData(), DatasetModel::KeyRole);
}

// --- CheckBoxDelegate -------------------------------------------------------------

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = styleOf(option);
    const bool checked = opt.checkState == Qt::Checked;
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);

    QStyleOptionViewItem box = opt;
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, option.widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, option.widget));
    box.rect = QStyle::alignedRect(opt.direction, Qt::AlignCenter, size, option.rect);
    box.state = (opt.state & ~(QStyle::State_HasFocus | QStyle::State_Selected)) | QStyle::State_Enabled;
    box.state |= checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
    paintMark(painter, option.rect, index);
}

bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const Qt::ItemFlags flags = index.flags();
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !option.rect.contains(me->position().toPoint())
            || !isCurrentRow(option, index))
            return false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        return true; // no editor to open
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() == int(Qt::Checked);
    model->setData(index, int(checked ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole);
    return true;
}

// --- ButtonDelegate ---------------------------------------------------------------

void ButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = styleOf(option);
    const QIcon icon = opt.icon;
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, option.widget);

    QStyleOptionButton button;
    button.rect = option.rect.adjusted(2, 1, -2, -1);
    button.palette = option.palette;
    button.direction = option.direction;
    button.fontMetrics = option.fontMetrics;
    const bool down = m_pressed.isValid() && m_pressed == index && (QApplication::mouseButtons() & Qt::LeftButton);
    button.state = QStyle::State_Enabled | (down ? QStyle::State_Sunken : QStyle::State_Raised);
    button.icon = icon;
    const int side = qMax(8, qMin(16, button.rect.height() - 4));
    button.iconSize = QSize(side, side);
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

bool ButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint()))
            m_pressed = index;
        return false; // the view makes the row current; the click comes on release
    }
    case QEvent::MouseButtonRelease:
        m_pressed = QPersistentModelIndex();
        return false;
    case QEvent::MouseButtonDblClick:
        return true; // a double click is one press of the button, not an edit
    default:
        return false;
    }
}

} // namespace mivo::ui::qt
