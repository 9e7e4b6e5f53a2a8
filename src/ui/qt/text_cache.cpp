#include "ui/qt/text_cache.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTransform>

namespace mivo::ui::qt {

namespace {

// Beyond this many texts in one font the cache starts again: a grid shows
// far fewer distinct texts than this at a time.
constexpr qsizetype kMaxTextsPerFont = 2048;
constexpr size_t kMaxFonts = 8;

} // namespace

const QStaticText& TextCache::get(const QString& text, const QFont& font)
{
    PerFont* slot = nullptr;
    for (PerFont& f : m_fonts)
        if (f.font == font && f.font.resolveMask() == font.resolveMask()) {
            slot = &f;
            break;
        }
    if (!slot) {
        if (m_fonts.size() >= kMaxFonts)
            m_fonts.clear();
        m_fonts.push_back(PerFont {font, {}});
        slot = &m_fonts.back();
    }
    auto it = slot->texts.constFind(text);
    if (it != slot->texts.constEnd())
        return *it;
    if (slot->texts.size() >= kMaxTextsPerFont)
        slot->texts.clear();
    QStaticText st;
    st.setTextFormat(Qt::PlainText);
    st.setText(text);
    st.prepare(QTransform(), font);
    return *slot->texts.insert(text, st);
}

QString TextCache::elided(const QString& text, const QFont& font, int width, Qt::TextElideMode mode)
{
    const QString key = font.key() + QLatin1Char('|') + QString::number(width) + QLatin1Char('|')
        + QString::number(int(mode)) + QLatin1Char('|') + text;
    if (const auto it = m_elided.constFind(key); it != m_elided.constEnd())
        return *it;
    if (m_elided.size() >= kMaxTextsPerFont)
        m_elided.clear();
    const QString cut = QFontMetrics(font).elidedText(text, mode, width);
    m_elided.insert(key, cut);
    return cut;
}

TextCache& gridTextCache()
{
    static TextCache cache;
    return cache;
}

bool isSingleLine(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

bool drawCachedLine(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
                    const QFont& font)
{
    if (text.isEmpty())
        return true;
    if (!isSingleLine(text))
        return false;
    const QStaticText& st = gridTextCache().get(text, font);
    const QSize size = st.size().toSize();
    if (size.width() > rect.width())
        return false;
    const QRect at = QStyle::alignedRect(Qt::LeftToRight, alignment, size, rect);
    const bool sameFont = painter->font() == font;
    const QFont before = sameFont ? QFont() : painter->font();
    if (!sameFont)
        painter->setFont(font);
    painter->drawStaticText(at.topLeft(), st);
    if (!sameFont)
        painter->setFont(before);
    return true;
}

} // namespace mivo::ui::qt
