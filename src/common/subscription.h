#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mivo {

// A listener's place in a Listeners list: while the handle lives the
// listener is called; destroying or reset()ting the handle removes it. The
// handle may outlive the list it came from (then it does nothing).
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) { }
    Subscription(Subscription&& other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) { }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Removes the listener now.
    void reset()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    bool active() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// The listeners of one kind of notification, called synchronously in the
// order they were added; a listener added with first = true is called
// before every other one (after the first ones added before it).
template <typename... Args>
class Listeners {
public:
    using Fn = std::function<void(Args...)>;

    Listeners() = default;
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    Subscription add(Fn fn, bool first = false)
    {
        const int id = m_state->next++;
        Entry e {id, first, std::move(fn)};
        auto& entries = m_state->entries;
        if (first)
            entries.insert(std::find_if(entries.begin(), entries.end(), [](const Entry& x) { return !x.first; }),
                           std::move(e));
        else
            entries.push_back(std::move(e));
        return Subscription([weak = std::weak_ptr<State>(m_state), id] {
            if (const auto state = weak.lock())
                std::erase_if(state->entries, [id](const Entry& x) { return x.id == id; });
        });
    }

    bool empty() const { return m_state->entries.empty(); }

    // Calls every listener there was when the call began (a listener may
    // add or remove listeners); an exception from one stops the rest and
    // reaches the caller.
    void notify(const Args&... args) const
    {
        if (m_state->entries.empty())
            return;
        const auto entries = m_state->entries;
        for (const Entry& e : entries)
            e.fn(args...);
    }

private:
    struct Entry {
        int id;
        bool first;
        Fn fn;
    };
    struct State {
        std::vector<Entry> entries;
        int next = 1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace mivo
