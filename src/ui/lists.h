#pragma once

#include "ui/controls.h"

#include <QString>
#include <QStringList>

#include <vector>

// Headless list controls: a list of texts with check marks (CheckListBox...)
// and a plain read-only list (ListBox...). Items are kept in the order they
// were added; neither list ever sorts, so a list of keys kept beside one
// stays aligned with it.
namespace mivo::ui {

class CheckList : public Control {
public:
    struct Item {
        QString text;
        bool checked = false;
    };

    using Control::Control;

    // Accessible name of the list for screen readers (it has no caption).
    QString description;

    int count() const { return int(m_items.size()); }
    const std::vector<Item>& items() const { return m_items; }
    const QString& text(int index) const { return m_items.at(size_t(index)).text; }
    bool checked(int index) const { return m_items.at(size_t(index)).checked; }
    QStringList texts() const
    {
        QStringList out;
        out.reserve(count());
        for (const Item& item : m_items)
            out << item.text;
        return out;
    }
    // Indexes of the checked items, in list order.
    std::vector<int> checkedIndexes() const
    {
        std::vector<int> out;
        for (int i = 0; i < count(); ++i)
            if (m_items[size_t(i)].checked)
                out.push_back(i);
        return out;
    }

    // Appends an item; returns its index.
    int add(const QString& text, bool checked = false)
    {
        m_items.push_back({text, checked});
        changed();
        return count() - 1;
    }
    // Sets or clears the check mark of an item (a step, or the user's click).
    void setChecked(int index, bool on)
    {
        Item& item = m_items.at(size_t(index));
        if (item.checked != on) {
            item.checked = on;
            changed();
        }
    }
    void clear()
    {
        if (!m_items.empty()) {
            m_items.clear();
            changed();
        }
    }

private:
    std::vector<Item> m_items;
};

class ListBox : public Control {
public:
    using Control::Control;

    // Accessible name when no caption label names the list.
    QString description;

    int count() const { return int(m_items.size()); }
    const QStringList& items() const { return m_items; }

    void add(const QString& text)
    {
        m_items << text;
        changed();
    }
    void clear()
    {
        if (!m_items.isEmpty()) {
            m_items.clear();
            changed();
        }
    }

private:
    QStringList m_items;
};

} // namespace mivo::ui
