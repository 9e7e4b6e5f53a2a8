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
        auto slot = std::make_shared<Slot>(Slot {std::move(fn), first, true});
        auto& entries = m_state->list;
        if (first)
            entries.insert(std::find_if(entries.begin(), entries.end(), [](const auto& x) { return !x->first; }), slot);
        else
            entries.push_back(slot);
        return Subscription([weak = std::weak_ptr<State>(m_state), gone = std::weak_ptr<Slot>(slot)] {
            const auto target = gone.lock();
            if (!target)
                return;
            target->live = false;
            if (const auto state = weak.lock())
                std::erase(state->list, target);
        });
    }

    bool empty() const { return m_state->list.empty(); }

    // Calls the listeners there were when the call began and that are still
    // there when their turn comes: one removed by an earlier listener (its
    // owner closed, say) is not called. A listener added meanwhile waits for
    // the next notification. An exception from one stops the rest and
    // reaches the caller.
    void notify(const Args&... args) const
    {
        const auto& entries = m_state->list;
        if (entries.empty())
            return;
        if (entries.size() == 1) {
            // The usual case: no list to copy. The slot is held while it runs,
            // so that it may remove itself.
            const std::shared_ptr<Slot> only = entries.front();
            only->fn(args...);
            return;
        }
        const std::vector<std::shared_ptr<Slot>> turn = entries;
        for (const auto& slot : turn)
            if (slot->live)
                slot->fn(args...);
    }

private:
    struct Slot {
        Fn fn;
        bool first;
        bool live;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> list;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace mivo
