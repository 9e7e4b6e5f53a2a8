#pragma once

#include "common/subscription.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Headless controls: the state a window's logic reads and writes, with a
// notification so the Qt layer (ui/qt) can follow it. No widget code here.
namespace mivo::ui {

class Control {
public:
    explicit Control(QString name) : m_name(std::move(name)) { }
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const QString& name() const { return m_name; }

    bool visible() const { return m_visible; }
    void setVisible(bool v)
    {
        if (m_visible != v) {
            m_visible = v;
            changed();
        }
    }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v)
    {
        if (m_enabled != v) {
            m_enabled = v;
            changed();
        }
    }

    // Tooltip text the window shows for the control; empty: none.
    const QString& hint() const { return m_hint; }
    void setHint(const QString& h)
    {
        if (m_hint != h) {
            m_hint = h;
            changed();
        }
    }

    // Calls fn after any property of the control changed, as long as the
    // returned handle lives.
    Subscription onChanged(std::function<void()> fn) { return m_listeners.add(std::move(fn)); }

protected:
    void changed() { m_listeners.notify(); }

private:
    QString m_name;
    QString m_hint;
    bool m_visible = true;
    bool m_enabled = true;
    Listeners<> m_listeners;
};

class Label : public Control {
public:
    Label(QString name, QString caption = {}) : Control(std::move(name)), m_caption(std::move(caption)) { }
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c)
    {
        if (m_caption != c) {
            m_caption = c;
            changed();
        }
    }
    // Horizontal position in pixels where the window places it; -1: as laid out.
    int left() const { return m_left; }
    void setLeft(int x)
    {
        if (m_left != x) {
            m_left = x;
            changed();
        }
    }

private:
    QString m_caption;
    int m_left = -1;
};

class Button : public Control {
public:
    Button(QString name, QString caption = {}) : Control(std::move(name)), m_caption(std::move(caption)) { }
    const QString& caption() const { return m_caption; }
    void setCaption(const QString& c)
    {
        if (m_caption != c) {
            m_caption = c;
            changed();
        }
    }
    // The handler the window binds (RzBitBtn3Click ...).
    std::function<void()> onClick;
    // Presses the button as the user would: nothing when disabled.
    void click()
    {
        if (enabled() && onClick)
            onClick();
    }

private:
    QString m_caption;
};

class TextEdit : public Control {
public:
    TextEdit(QString name, QString text = {}) : Control(std::move(name)), m_text(std::move(text)) { }
    const QString& text() const { return m_text; }
    void setText(const QString& t)
    {
        if (m_text != t) {
            m_text = t;
            changed();
        }
    }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool r)
    {
        if (m_readOnly != r) {
            m_readOnly = r;
            changed();
        }
    }
    // Character shown in place of each typed character ("*" for passwords);
    // null: shown in clear.
    QChar passwordChar() const { return m_passwordChar; }
    void setPasswordChar(QChar c)
    {
        m_passwordChar = c;
        changed();
    }

    // Called for each character the user types, before it reaches the text;
    // set *key to 0 to drop it (RzEdit2KeyPress, Enter handling ...).
    std::function<void(QChar* key)> onKeyPress;
    // Called when the keyboard focus leaves the field (Edit2Exit).
    std::function<void()> onExit;

    // Moves the keyboard focus into the field (the view binds onFocus).
    void setFocus()
    {
        ++m_focuses;
        if (onFocus)
            onFocus();
    }
    int focusRequests() const { return m_focuses; }
    std::function<void()> onFocus;

    // Types one character as the user would: the key filter runs first;
    // backspace removes the last character.
    void type(QChar key)
    {
        if (readOnly())
            return;
        if (onKeyPress)
            onKeyPress(&key);
        if (key.isNull())
            return;
        if (key.unicode() == 8) {
            if (!m_text.isEmpty())
                setText(m_text.left(m_text.size() - 1));
            return;
        }
        if (key.unicode() < 32 || key.unicode() == 127)
            return;
        setText(m_text + key);
    }
    void type(const QString& keys)
    {
        for (QChar c : keys)
            type(c);
    }

private:
    QString m_text;
    bool m_readOnly = false;
    QChar m_passwordChar;
    int m_focuses = 0;
};

// A read-only field for a whole number (RzNumericEdit): it holds a number or
// nothing, set by the window's logic, and shows it with the thousands
// grouping of the regional settings, a negative number in brackets (display
// format ",0;(,0)").
class NumericEdit : public Control {
public:
    NumericEdit(QString name, std::optional<qint64> value = {}) : Control(std::move(name)), m_value(value) { }
    const std::optional<qint64>& value() const { return m_value; }
    void setValue(std::optional<qint64> v)
    {
        if (m_value != v) {
            m_value = v;
            changed();
        }
    }
    bool isEmpty() const { return !m_value.has_value(); }
    // The number as decimal digits ("1000"), as statements take it; empty
    // when there is none.
    QString text() const { return m_value ? QString::number(*m_value) : QString(); }
    // The number as the field shows it: "1 000", "(5)".
    QString displayText() const
    {
        if (!m_value)
            return {};
        const QString digits = QLocale().toString(qlonglong(*m_value < 0 ? -*m_value : *m_value));
        return *m_value < 0 ? QLatin1Char('(') + digits + QLatin1Char(')') : digits;
    }

private:
    std::optional<qint64> m_value;
};

class CheckBox : public Control {
public:
    CheckBox(QString name, QString caption = {}) : Control(std::move(name)), m_caption(std::move(caption)) { }
    const QString& caption() const { return m_caption; }
    bool checked() const { return m_checked; }
    void setChecked(bool c)
    {
        if (m_checked != c) {
            m_checked = c;
            changed();
        }
    }

private:
    QString m_caption;
    bool m_checked = false;
};

} // namespace mivo::ui
