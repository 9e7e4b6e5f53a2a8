// How the grid paints: texts laid out once and kept per font, cells drawn
// from that cache looking as the style draws them, and header sections drawn
// from kept pictures that follow their title, size and font.

#include "ui/qt/dataset_model.h"
#include "ui/qt/grid_delegates.h"
#include "ui/qt/grid_header.h"
#include "ui/qt/text_cache.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QtTest>

using namespace mivo::ui::qt;

namespace {

// The smallest rectangle holding every pixel that differs from the
// background (the pixel in the top left corner).
QRect inkBox(const QImage& image)
{
    const QRgb ground = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The darkest pixel of the ink against the lightest: text written dark on a
// light ground, or light on a dark one.
bool inkDarkerThanGround(const QImage& image)
{
    const int ground = qGray(image.pixel(0, 0));
    int darkest = 255, lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
            lightest = qMax(lightest, qGray(image.pixel(x, y)));
        }
    return ground - darkest > lightest - ground;
}

QImage paintCell(const QStyledItemDelegate& delegate, const QModelIndex& index, bool selected, bool wholeCell,
                 int width = 90)
{
    QImage image(width, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    option.showDecorationSelected = wholeCell;
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

QImage grabbed(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class GridPaintingTest : public QObject {
    Q_OBJECT

private slots:
    // A text's width is the font's own, and texts of different fonts are
    // kept apart (a bold sum never takes the width of a plain one).
    void textsKeptPerFont()
    {
        const QString text = QStringLiteral("Лабораторные 1234,5");
        QFont plain = QApplication::font();
        QFont bold = plain;
        bold.setBold(true);
        QFont large = plain;
        large.setPointSizeF(plain.pointSizeF() * 2);
        TextCache cache;
        for (const QFont& f : {plain, bold, large, plain, bold}) {
            const int expected = QFontMetrics(f).horizontalAdvance(text);
            QVERIFY2(qAbs(qRound(cache.get(text, f).size().width()) - expected) <= 1,
                     qPrintable(QStringLiteral("%1 vs %2").arg(cache.get(text, f).size().width()).arg(expected)));
        }
        QVERIFY(cache.get(text, large).size().width() > cache.get(text, plain).size().width());
    }

    // What cannot be drawn as one line within the rectangle is refused and
    // nothing is drawn: the caller draws it its own way.
    void cachedLineRefusesWhatDoesNotFit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("fits") << QStringLiteral("36") << 60 << true;
        QTest::newRow("empty") << QString() << 60 << true;
        QTest::newRow("too wide") << QStringLiteral("123456789012345") << 20 << false;
        QTest::newRow("line break") << QStringLiteral("1\n2") << 60 << false;
        QTest::newRow("tab") << QStringLiteral("1\t2") << 60 << false;
        QTest::newRow("line separator") << QStringLiteral("1") + QChar(QChar::LineSeparator) + QStringLiteral("2") << 60
                                        << false;
    }
    void cachedLineRefusesWhatDoesNotFit()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, drawn);
        QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QCOMPARE(drawCachedLine(&painter, QRect(2, 0, width, 20), Qt::AlignRight | Qt::AlignVCenter, text,
                                QApplication::font()),
                 drawn);
        painter.end();
        const QRect ink = inkBox(image);
        QCOMPARE(!ink.isEmpty(), drawn && !text.isEmpty());
        if (!ink.isEmpty()) // right-aligned within the rectangle
            QVERIFY2(ink.right() <= 2 + width && ink.right() >= 2 + width - 4,
                     qPrintable(QString::number(ink.right())));
    }

    // A cell drawn from the cache puts its text where, and in the colour,
    // the style itself would: same ink box within a pixel, dark on a plain
    // row, light on a selected one.
    void cellsLookAsTheStyleDrawsThem_data()
    {
        QTest::addColumn<bool>("number");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wholeCell"); // selection over the whole cell, as in a table
        QTest::addColumn<QColor>("ground"); // the cell's own background; invalid: none
        const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
        const int right = int(Qt::AlignRight | Qt::AlignVCenter);
        const int centre = int(Qt::AlignCenter);
        const QString name = QStringLiteral("Иванова М.П.");
        QTest::newRow("number right") << true << right << false << false << QStringLiteral("12,5") << true << QColor();
        QTest::newRow("number centre selected")
            << true << centre << false << true << QStringLiteral("36") << true << QColor();
        QTest::newRow("number bold") << true << right << true << false << QStringLiteral("1 234") << true << QColor();
        QTest::newRow("text left") << false << left << false << false << name << true << QColor();
        QTest::newRow("text left selected") << false << left << false << true << name << true << QColor();
        QTest::newRow("text bold centre")
            << false << centre << true << false << QStringLiteral("Факт") << true << QColor();
        const QString longName = QStringLiteral("Белоусова Н.О., Шевченко Д.Д., Ильин Г.Г.");
        QTest::newRow("text cut") << false << left << false << false << longName << true << QColor();
        QTest::newRow("text cut, selected") << false << left << false << true << longName << true << QColor();
        QTest::newRow("text cut, centred bold") << false << centre << true << false << longName << true << QColor();
        QTest::newRow("tinted number") << true << right << false << false << QStringLiteral("36") << true
                                       << QColor(0xE2, 0xF0, 0xD9);
        QTest::newRow("tinted text, selected")
            << false << left << false << true << name << true << QColor(0xFF, 0xD9, 0xD9);
        QTest::newRow("selected, text only") << false << left << false << true << name << false << QColor();
        QTest::newRow("number selected, text only")
            << true << right << false << true << QStringLiteral("7") << false << QColor();
    }
    void cellsLookAsTheStyleDrawsThem()
    {
        QFETCH(bool, number);
        QFETCH(int, alignment);
        QFETCH(bool, bold);
        QFETCH(bool, selected);
        QFETCH(QString, text);
        QFETCH(bool, wholeCell);
        QFETCH(QColor, ground);
        QStandardItemModel model(1, 1);
        const QModelIndex index = model.index(0, 0);
        model.setData(index, text, Qt::DisplayRole);
        model.setData(index, alignment, Qt::TextAlignmentRole);
        QFont font = QApplication::font();
        font.setBold(bold);
        model.setData(index, font, Qt::FontRole);
        if (ground.isValid())
            model.setData(index, QBrush(ground), Qt::BackgroundRole);

        NumberDelegate numberDelegate;
        CellDelegate cellDelegate;
        QStyledItemDelegate styleDelegate;
        const QStyledItemDelegate& ours
            = number ? static_cast<const QStyledItemDelegate&>(numberDelegate) : cellDelegate;
        for (int pass = 0; pass < 2; ++pass) { // laid out, then from the cache
            const QImage mine = paintCell(ours, index, selected, wholeCell);
            const QImage style = paintCell(styleDelegate, index, selected, wholeCell);

            const QRect a = inkBox(mine), b = inkBox(style);
            QVERIFY(!a.isEmpty());
            QVERIFY2(qAbs(a.left() - b.left()) <= 1 && qAbs(a.right() - b.right()) <= 1 && qAbs(a.top() - b.top()) <= 1
                         && qAbs(a.bottom() - b.bottom()) <= 1,
                     qPrintable(QStringLiteral("(%1,%2 %3x%4) vs (%5,%6 %7x%8)")
                                    .arg(a.x())
                                    .arg(a.y())
                                    .arg(a.width())
                                    .arg(a.height())
                                    .arg(b.x())
                                    .arg(b.y())
                                    .arg(b.width())
                                    .arg(b.height())));
            QCOMPARE(mine.pixel(0, 0), style.pixel(0, 0)); // the ground
            QCOMPARE(inkDarkerThanGround(mine), inkDarkerThanGround(style));
        }
    }

    // A vertical title takes the shortest length (in steps of an average
    // character) at which it fits the lines its column's width holds: the
    // same length a step-by-step search finds.
    void verticalTitleTakesTheShortestFittingLength()
    {
        const QStringList titles {QStringLiteral("Рецензирование ДП/ДР"), QStringLiteral("Групповые консультации"),
                                  QStringLiteral("СРС приём и контроль"), QStringLiteral("Лекции"),
                                  QStringLiteral("Руководство производственной практикой студентов")};
        QStandardItemModel model(1, int(titles.size()));
        for (int i = 0; i < titles.size(); ++i) {
            model.setHeaderData(i, Qt::Horizontal, titles[i]);
            model.setHeaderData(i, Qt::Horizontal, true, DatasetModel::VerticalTitleRole);
        }
        GridHeader header;
        header.setModel(&model);
        const QFontMetrics fm = header.fontMetrics();
        const int margin = 3; // the header's margin around a title
        for (int width : {fm.lineSpacing() + 6, 2 * fm.lineSpacing() + 6, 3 * fm.lineSpacing() + 6, 90}) {
            for (int i = 0; i < titles.size(); ++i) {
                const QString& title = titles[i];
                const int oneLine = fm.horizontalAdvance(title);
                int length = oneLine;
                const int lines = qMax(1, (width - 2 * margin) / fm.lineSpacing());
                if (lines > 1) {
                    const int step = qMax(4, fm.averageCharWidth());
                    for (int tryLength = oneLine / lines; tryLength < oneLine; tryLength += step) {
                        const QRect r = fm.boundingRect(QRect(0, 0, tryLength, 100000), Qt::TextWordWrap, title);
                        if (r.height() <= lines * fm.lineSpacing() && r.width() <= tryLength) {
                            length = tryLength;
                            break;
                        }
                    }
                }
                QCOMPARE(header.titleHeight(i, width), qMin(length, 240) + 2 * margin + 2);
            }
        }
    }

    // A number too wide for its cell is drawn smaller, not cut: all its
    // digits stay.
    void wideNumberShrinksRatherThanBeingCut()
    {
        QStandardItemModel model(1, 1);
        const QModelIndex index = model.index(0, 0);
        model.setData(index, QStringLiteral("12345,25"), Qt::DisplayRole);
        model.setData(index, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        NumberDelegate delegate;
        const QImage image = paintCell(delegate, index, false, true, 44);
        // The same number drawn smaller by hand: the ink spans as wide.
        QImage expected(44, 24, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QPainter p(&expected);
        p.setPen(Qt::black);
        drawFittedText(&p, expected.rect().adjusted(1, 0, -1, 0), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("12345,25"), QApplication::font());
        p.end();
        const QRect a = inkBox(image), b = inkBox(expected);
        QVERIFY(!a.isEmpty());
        QVERIFY2(
            qAbs(a.left() - b.left()) <= 1 && qAbs(a.right() - b.right()) <= 1,
            qPrintable(QStringLiteral("%1..%2 vs %3..%4").arg(a.left()).arg(a.right()).arg(b.left()).arg(b.right())));
    }

    // A header section is drawn once and shown from its picture after that;
    // the picture follows the title, the width and the font, and looks as a
    // header drawn afresh does.
    void headerSectionsFollowWhatTheyShow()
    {
        QStandardItemModel model(1, 3);
        model.setHorizontalHeaderLabels(
            {QStringLiteral("Преподаватель"), QStringLiteral("Лекционные"), QStringLiteral("Практические")});
        const auto make = [&model](GridHeader& h) {
            h.setModel(&model);
            h.resize(420, 48);
            h.setFixedHeight(48);
            for (int i = 0; i < 3; ++i)
                h.resizeSection(i, 140);
        };
        GridHeader header;
        make(header);
        const QImage first = grabbed(header);
        QCOMPARE(grabbed(header), first);

        model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Лабораторные"));
        const QImage renamed = grabbed(header);
        QVERIFY(renamed != first);
        GridHeader fresh;
        make(fresh);
        QCOMPARE(grabbed(fresh), renamed);

        header.resizeSection(2, 100);
        fresh.resizeSection(2, 100);
        QCOMPARE(grabbed(header), grabbed(fresh));

        QFont larger = header.font();
        larger.setPointSizeF(larger.pointSizeF() * 1.5);
        const QImage before = grabbed(header);
        header.setFont(larger);
        fresh.setFont(larger);
        QVERIFY(grabbed(header) != before);
        QCOMPARE(grabbed(header), grabbed(fresh));
    }
};

QTEST_MAIN(GridPaintingTest)
#include "test_grid_painting.moc"
