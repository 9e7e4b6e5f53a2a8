#pragma once

#include "db/dataset.h"
#include "ui/controls.h"

#include <QVariant>

#include <functional>

namespace mivo::ui {

// A drop-down bound to a list dataset (DBLookupComboboxEh...): it holds a key
// of the list (or nothing), shows the list text of the row with that key,
// and runs its change step whenever the text it shows changes:
//
//  1. Its value is a key of its list, or empty; empty at creation.
//  2. It shows the list text of the row whose key equals its value while the
//     list is open and holds that key; otherwise it shows nothing but keeps
//     its value.
//  3. While it shows a row, that row is the current row of the list. When
//     the list is opened again without the kept value, the current row is
//     the list's first row. Moving the list's cursor never posts anything:
//     while the list itself has an edit in progress its cursor stays on the
//     edited row (Dataset::scrollTo).
//  4. The change step runs when the user picks a row; when a step sets a
//     different value or empties it while the list is open; when the list is
//     closed while it shows a row (the text empties, the value stays); when
//     the list is opened and holds the kept value (the text comes back).
//     Setting the value it already holds, or any value while the list is
//     closed, runs nothing.
//  5. The change step reads the value it holds.
//  6. Change steps run synchronously, to their end, inside the operation
//     that caused them; an exception from one reaches that operation's
//     caller.
class LookupSelector : public Control {
public:
    LookupSelector(QString name, db::Dataset* list, QString keyField, QString listField);
    ~LookupSelector() override;

    db::Dataset* list() const { return m_list; }
    const QString& keyField() const { return m_keyField; }
    const QString& listField() const { return m_listField; }

    // The key held (a null QVariant when empty).
    const QVariant& value() const { return m_value; }
    bool isEmpty() const { return m_value.isNull(); }
    // The key as an integer, the way statements take it: an empty selector
    // raises ConversionError ("'' is not a valid integer value").
    qint64 key() const;
    // The text shown (empty when nothing is shown).
    const QString& text() const { return m_text; }
    // The list row shown, -1 when none.
    int shownRow() const { return m_shownRow; }

    // Set by a step: runs the change step per rule 4.
    void setValue(const QVariant& key);
    void clear() { setValue(QVariant()); }
    // The user picked a row of the open list by its key. When mayPick says
    // no (a change in the window that could not be saved and that the user
    // keeps), the value stays as it was and nothing runs.
    void pick(const QVariant& key);
    std::function<bool()> mayPick;

    // The window's change step (DBLookupComboboxEh3Change ...).
    std::function<void()> onChange;

    // Offering after a list was loaded: with two or more rows the drop-down
    // opens for the user; with exactly one the value is set to it (running
    // the change step) and the focus moves here; with none nothing happens.
    void offer();

    // Opens the drop-down list for the user (a step that asks for a choice).
    void dropDown()
    {
        ++m_dropDowns;
        if (onDropDown)
            onDropDown();
    }

    // Requests for the view: open the drop-down list, take the focus.
    int dropDownRequests() const { return m_dropDowns; }
    int focusRequests() const { return m_focuses; }
    std::function<void()> onDropDown;
    std::function<void()> onFocus;

private:
    void listEvent(const db::DatasetEvent& e);
    // Recomputes the shown row and text; returns true when the text changed.
    bool refresh();
    void runChange();

    db::Dataset* m_list;
    QString m_keyField;
    QString m_listField;
    Subscription m_listener;
    QVariant m_value;
    QString m_text;
    int m_shownRow = -1;
    int m_dropDowns = 0;
    int m_focuses = 0;
};

// What the windows' statements take from their selectors and lists.
// A selector's key as decimal digits; an empty selector raises the
// ConversionError that stops the step.
QString keyText(const LookupSelector& selector);
// A field of a list's current row: decimal digits, numbers with a point
// (3, 2.5), an empty text for NULL or no row (db::sql::fieldText).
QString currentFieldText(const db::Dataset& list, const char* field);

} // namespace mivo::ui
