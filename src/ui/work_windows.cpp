#include "ui/work_windows.h"

#include <algorithm>

namespace mivo::ui {

WorkWindows::~WorkWindows()
{
    closeAll();
}

QString WorkWindows::unavailableHint()
{
    return QStringLiteral("Это окно пока недоступно: оно появится в следующей версии программы.");
}

void WorkWindows::declareButton(Button& button)
{
    if (find(button))
        return;
    Entry e;
    e.button = &button;
    m_entries.push_back(std::move(e));
    button.setEnabled(false);
    button.setHint(unavailableHint());
}

Button& WorkWindows::button(const QString& name)
{
    for (Entry& e : m_entries)
        if (e.button->name() == name)
            return *e.button;
    Button& b = m_ownButtons.emplace_back(name);
    b.onClick = [this, &b] { open(b); };
    declareButton(b);
    return b;
}

std::vector<Button*> WorkWindows::buttons() const
{
    std::vector<Button*> out;
    for (const Entry& e : m_entries)
        out.push_back(e.button);
    return out;
}

QString WorkWindows::picture(const Button& button) const
{
    const Entry* e = find(button);
    return e ? e->picture : QString();
}

void WorkWindows::addEntry(Entry entry)
{
    Button& button = *entry.button;
    if (Entry* existing = find(button)) {
        existing->options = entry.options;
        existing->create = std::move(entry.create);
        existing->setReference = std::move(entry.setReference);
    } else {
        m_entries.push_back(std::move(entry));
    }
    button.setEnabled(true);
    if (button.hint() == unavailableHint())
        button.setHint(QString());
}

WorkWindows::Entry* WorkWindows::find(const Button& button)
{
    const auto it
        = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.button == &button; });
    return it == m_entries.end() ? nullptr : &*it;
}

const WorkWindows::Entry* WorkWindows::find(const Button& button) const
{
    return const_cast<WorkWindows*>(this)->find(button);
}

Form* WorkWindows::window(const Button& button) const
{
    const Entry* e = find(button);
    return e ? e->form.get() : nullptr;
}

void WorkWindows::open(Button& button)
{
    Entry* e = find(button);
    if (!e || !e->create)
        return; // not part of this version: the button is disabled anyway
    if (Form* open = e->form.get()) {
        if (m_host) {
            if (e->options.reopen == Reopen::Maximize)
                m_host->maximize(*open);
            else
                m_host->activate(*open);
        }
        if (e->options.captionFromButton)
            open->setCaption(button.caption());
        return;
    }
    e->form = e->create();
    Form* form = e->form.get();
    e->setReference(form);
    if (e->options.captionFromButton)
        form->setCaption(button.caption());
    if (!m_host)
        return;
    try {
        m_host->showChild(*form);
    } catch (...) {
        // Entries are not added while a window opens: e is still valid.
        e->setReference(nullptr);
        e->form.reset();
        throw;
    }
}

bool WorkWindows::closeQuery()
{
    for (Entry& e : m_entries)
        if (e.form && !e.form->FormCloseQuery())
            return false;
    return true;
}

void WorkWindows::closed(Form& form)
{
    for (Entry& e : m_entries) {
        if (e.form.get() == &form) {
            e.setReference(nullptr);
            e.form.reset();
            return;
        }
    }
}

void WorkWindows::closing()
{
    for (Entry& e : m_entries)
        if (e.form)
            e.form->FormClose();
}

void WorkWindows::closeAll()
{
    for (Entry& e : m_entries) {
        if (e.form) {
            e.setReference(nullptr);
            e.form.reset();
        }
    }
}

} // namespace mivo::ui
