/*
 * Turns delays into microseconds, keeps world actions in reusable slots beside the time queue,
 * collects answers from other threads, and starts behaviours and keeps their hook lists. A world
 * action goes from schedule_action() to a Due in the queue, and take_action() later finds its
 * function by slot index. Posted answers cross threads under the inbox mutex, with an atomic flag
 * telling the run loop when to look.
 */
#include "adrelay/sim/frame_sequence.h"

#include <cmath>

namespace adrelay::sim {

std::int64_t FrameSequence::to_us(double seconds) {
    // Written as a negation so that NaN, which fails the comparison, leaves here too and never
    // reaches the cast.
    if (!(seconds > 0)) return 0;
    // Half away from zero, as llround, without its call: for a positive
    // value below 2^53 the cast and the subtraction are exact.
    const double us = std::min(seconds, 1e9) * 1e6;
    const auto whole = static_cast<std::int64_t>(us);
    // 2.5 us has whole 2 and a rest of 0.5, so it gives 3; 2.4 gives 2.
    return us - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

void FrameSequence::schedule_action(std::int64_t t_us, WorldAction action, bool outside) {
    std::uint32_t i = 0;
    if (free_actions_.empty()) {
        i = static_cast<std::uint32_t>(actions_.size());
        actions_.push_back(std::move(action));
    } else {
        i = free_actions_.back();
        free_actions_.pop_back();
        actions_[i] = std::move(action);
    }
    // A time already past becomes now, so running the action cannot set the clock back.
    queue_.push(std::max(t_us, now_us_), Due{{}, {}, i, outside});
}

// The function is moved out before it runs, so an action that schedules another may reuse this
// slot or regrow the vector. Take each index once: a second take would list the slot as free
// twice.
WorldAction FrameSequence::take_action(std::uint32_t action) {
    WorldAction out = std::move(actions_[action]);
    actions_[action] = nullptr;
    free_actions_.push_back(action);
    return out;
}

void FrameSequence::drop_pending() {
    actions_.clear();
    free_actions_.clear();
    const std::lock_guard lock(inbox_mutex_);
    inbox_.clear();
}

void FrameSequence::post(std::function<void()> answer) {
    const std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(std::move(answer));
    posted_waiting_.store(true, std::memory_order_release);
}

std::vector<std::function<void()>> FrameSequence::take_posted() {
    std::vector<std::function<void()>> batch;
    const std::lock_guard lock(inbox_mutex_);
    batch.swap(inbox_);
    // Cleared under the lock that post() sets it under, so an answer posted after the swap raises
    // it again.
    posted_waiting_.store(false, std::memory_order_relaxed);
    return batch;
}

void FrameSequence::join(BehaviourRec& b, std::uint32_t slot) {
    if (b.info->has_frame()) frame_list_.push_back(&b);
    if (b.info->has_late_frame()) late_frame_list_.push_back(&b);
    if (b.info->has_gui()) gui_list_.push_back(slot);
}

void FrameSequence::start_queued(SceneGraph& graph) {
    // Starting may create objects whose behaviours start in the same pass.
    while (!start_queue_.empty() && !ended_) {
        std::vector<std::uint32_t> batch;
        batch.swap(start_queue_);
        for (std::uint32_t s : batch) {
            BehaviourRec& b = graph.behaviour(s);
            // Cleared before the checks, so a behaviour skipped as disabled can be queued again
            // later.
            b.start_queued = false;
            if (!b.alive || b.started || !b.live_enabled) continue;
            b.started = true;
            set_hooks(b, b.alive && b.live_enabled);
            b.instance->on_start();
            if (ended_) return;
        }
    }
}

void FrameSequence::drop_gone(const SceneGraph& graph) {
    auto dead = [](const BehaviourRec* b) { return !b->alive; };
    std::erase_if(frame_list_, dead);
    std::erase_if(late_frame_list_, dead);
    std::erase_if(gui_list_, [&graph](std::uint32_t s) { return !graph.behaviour(s).alive; });
    lists_stale_ = false;
}

} // namespace adrelay::sim
