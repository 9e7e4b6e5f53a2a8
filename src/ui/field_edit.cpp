#include "ui/field_edit.h"

#include "db/dataset.h"

namespace mivo::ui {

FieldEdit::FieldEdit(QString name, db::Dataset* dataset, QString field)
    : Control(std::move(name)), m_dataset(dataset), m_field(std::move(field))
{
    m_listener = m_dataset->addListener([this](const db::DatasetEvent& e) { follow(e); }, /*view=*/true);
    reload();
}

FieldEdit::~FieldEdit() = default;

bool FieldEdit::editable() const
{
    return !m_readOnly && m_dataset->isOpen() && m_dataset->currentRow() >= 0;
}

bool FieldEdit::setText(const QString& text)
{
    if (!editable())
        return false;
    if (text == m_text)
        return true;
    m_dataset->setValue(m_field, text.isEmpty() ? QVariant() : QVariant(text));
    reload();
    return true;
}

void FieldEdit::follow(const db::DatasetEvent& e)
{
    using K = db::DatasetEvent::Kind;
    switch (e.kind) {
    case K::FieldChanged:
    case K::RowRefreshed:
        if (e.row != m_dataset->currentRow())
            return;
        break;
    default:
        break;
    }
    reload();
}

void FieldEdit::reload()
{
    QString t;
    if (m_dataset->isOpen() && m_dataset->currentRow() >= 0)
        t = m_dataset->asString(m_field);
    if (t != m_text) {
        m_text = t;
        changed();
    } else if (!m_dataset->isOpen()) {
        changed(); // editability follows the dataset
    }
}

} // namespace mivo::ui
