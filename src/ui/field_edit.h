#pragma once

#include "ui/controls.h"

#include <QString>

#include <functional>

namespace mivo::db {
class Dataset;
struct DatasetEvent;
} // namespace mivo::db

namespace mivo::ui {

// A text field bound to one field of a dataset's current row (DBEdit): it
// shows that field's value and follows the row as the cursor moves, the
// dataset opens and closes or the value changes. Read-only, it only shows;
// editable, what the user types is written into the current row (the row
// goes into editing; posting is the window's business). With the dataset
// closed or empty it shows nothing and takes no typing.
class FieldEdit : public Control {
public:
    FieldEdit(QString name, db::Dataset* dataset, QString field);
    ~FieldEdit() override;

    db::Dataset* dataset() const { return m_dataset; }
    const QString& field() const { return m_field; }

    // The shown text: the field of the current row as text (a number with
    // the program's decimal comma is the view's business: the raw text is
    // what the database gave).
    const QString& text() const { return m_text; }

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool r)
    {
        if (m_readOnly != r) {
            m_readOnly = r;
            changed();
        }
    }

    // Whether the user can type now: editable and a current row to write to.
    bool editable() const;

    // The user's text: written into the field of the current row. Refused
    // (returns false, nothing written) when not editable. A value the field
    // cannot hold raises the dataset's error.
    bool setText(const QString& text);

    // Called when the keyboard focus leaves the field.
    std::function<void()> onExit;

private:
    void follow(const db::DatasetEvent& e);
    void reload();

    db::Dataset* m_dataset;
    QString m_field;
    QString m_text;
    bool m_readOnly = false;
    Subscription m_listener;
};

} // namespace mivo::ui
