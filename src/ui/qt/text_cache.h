#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <vector>

class QPainter;
class QRect;

namespace mivo::ui::qt {

// Single-line texts laid out once and kept, per font. A grid paints the same
// few numbers, names and sums over and over (every refresh, every scroll),
// and laying a text out costs far more than drawing its glyphs.
class TextCache {
public:
    // The text laid out in the font; size().width() is its advance.
    const QStaticText& get(const QString& text, const QFont& font);
    // The text cut to a width with an ellipsis, as the font's metrics cut
    // it; kept as well.
    QString elided(const QString& text, const QFont& font, int width, Qt::TextElideMode mode);
    void clear()
    {
        m_fonts.clear();
        m_elided.clear();
    }

private:
    struct PerFont {
        QFont font;
        QHash<QString, QStaticText> texts;
    };
    std::vector<PerFont> m_fonts;
    QHash<QString, QString> m_elided; // by font, width, mode and text
};

// The cache the grids of the program share (they all paint in the GUI
// thread).
TextCache& gridTextCache();

// Whether a text is drawn as one line as it stands (no line break or other
// control character in it).
bool isSingleLine(const QString& text);

// Draws a single-line text aligned in a rectangle, in the painter's pen, from
// the shared cache. Returns false, drawing nothing, when the text is not a
// single line or is wider than the rectangle.
bool drawCachedLine(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                    const QFont& font);

} // namespace mivo::ui::qt
