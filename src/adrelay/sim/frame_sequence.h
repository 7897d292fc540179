#pragma once

#include "adrelay/platform/handle.h"
#include "adrelay/platform/small_function.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/sim/scene_graph.h"
#include "adrelay/sim/scheduler.h"
#include "adrelay/sim/seam.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace adrelay::sim {

// The main loop's time and what it runs at each step: the virtual clock,
// frames, the queue of due calls and world actions, answers posted from
// other threads, and the behaviours waiting to start or hooked to frames.
// Layer code runs only where the host says so: advance() asks it to run a
// frame, a due item, the posted answers or an input.
// What the world runs at a time of its own (a script's step, an SDK's
// answer): most capture a pointer and a number or two, held in place.
using WorldAction = platform::SmallFunction<void()>;

class FrameSequence {
public:
    // A delayed call of a behaviour's method, or a world action. Destroying
    // the behaviour cancels its calls in O(1): the generation in `owner`
    // goes stale, and the call is dropped (and traced) when it falls due.
    // Trivially copied, so the queue moves it for nothing: a world action's
    // function waits in `actions_`, named by its place there.
    struct Due {
        platform::BehaviourRef owner{};
        platform::Symbol name{};
        std::uint32_t action = kNoAction; // in actions_, for world actions
        bool outside = false;             // an action from outside the process: no step
    };
    static constexpr std::uint32_t kNoAction = UINT32_MAX;

    FrameSequence(int frame_rate, bool step_every_frame)
        : frame_rate_(frame_rate > 0 ? frame_rate : 60), step_every_frame_(step_every_frame),
          frame_step_us_(1'000'000 / frame_rate_), frame_step_rest_(1'000'000 % frame_rate_) {}

    // A delay below zero or not a number is due now; a huge one, in some
    // thirty years of virtual time.
    static std::int64_t to_us(double seconds);

    [[nodiscard]] std::int64_t now_us() const { return now_us_; }
    [[nodiscard]] const std::int64_t& clock() const { return now_us_; }
    void set_now(std::int64_t t_us) { now_us_ = t_us; }
    [[nodiscard]] std::uint64_t frames() const { return frame_index_; }
    [[nodiscard]] std::uint64_t steps() const { return steps_; }
    [[nodiscard]] int frame_rate() const { return frame_rate_; }
    [[nodiscard]] bool ended() const { return ended_; }
    void end() { ended_ = true; }
    void set_seam(Seam* seam) { seam_ = seam; }
    [[nodiscard]] Seam* seam() const { return seam_; }

    // --- due calls and world actions --------------------------------------------
    void schedule_action(std::int64_t t_us, WorldAction action, bool outside);
    void schedule_call(std::int64_t t_us, platform::BehaviourRef owner, platform::Symbol name) {
        queue_.push(t_us, Due{owner, name});
    }
    // Takes a world action out to run; its slot is free again.
    WorldAction take_action(std::uint32_t action);

    // Lets go of the pending world actions and posted answers, and of what
    // they hold, which may still reach the rest of the world.
    void drop_pending();

    // --- posted answers -------------------------------------------------------
    void post(std::function<void()> answer);
    [[nodiscard]] bool posted() const { return posted_waiting_.load(std::memory_order_acquire); }
    // The answers posted so far, in posting order.
    std::vector<std::function<void()>> take_posted();

    // --- hooks ----------------------------------------------------------------
    // The behaviour gets frames, late frames or GUI passes once its hooks are on.
    void join(BehaviourRec& b, std::uint32_t slot);
    // Every change of a behaviour's hooks_on goes through here, so that the
    // live hooks are counted, not searched for, at each step.
    void set_hooks(BehaviourRec& b, bool on) {
        if (b.hooks_on == on) return;
        b.hooks_on = on;
        if (b.info->has_frame() || b.info->has_late_frame() || b.info->has_gui()) live_hooks_ += on ? 1 : -1;
    }
    void queue_start(BehaviourRec& b, std::uint32_t slot) {
        if (b.started || b.start_queued) return;
        b.start_queued = true;
        start_queue_.push_back(slot);
    }
    // A behaviour went: the lists drop it after this frame.
    void forget() { lists_stale_ = true; }
    // Every frame asks; few have anything to start.
    void run_starts(SceneGraph& graph) {
        if (!start_queue_.empty()) [[unlikely]]
            start_queued(graph);
    }
    // The every-frame, then the late-frame hooks.
    void run_hooks() {
        // By index: a hook may make objects, whose behaviours join the lists
        // (and wait for the next frame).
        const std::size_t n = frame_list_.size();
        for (std::size_t i = 0; i < n && !ended_; ++i)
            if (const BehaviourRec& b = *frame_list_[i]; b.hooks_on) b.instance->on_frame();
        const std::size_t m = late_frame_list_.size();
        for (std::size_t i = 0; i < m && !ended_; ++i)
            if (const BehaviourRec& b = *late_frame_list_[i]; b.hooks_on) b.instance->on_late_frame();
    }
    [[nodiscard]] const std::vector<std::uint32_t>& gui_list() const { return gui_list_; }
    void compact(const SceneGraph& graph) {
        if (lists_stale_) [[unlikely]]
            drop_gone(graph);
    }

    // Runs due items, inputs and frames up to `t_us` (the frame at `t_us`
    // too when `frame_at_end`). The host runs them: `run_posted()`,
    // `run_input(next_us)`, `run_due(Due&)`, `run_frame()`, and says whether
    // a scene waits to load (`scene_pending()`).
    template <class Host> void advance(Host& host, std::int64_t t_us, bool frame_at_end);

private:
    // The frame reached, and the time it falls at, kept together so that
    // the run loop divides only when it jumps: a division is the slowest
    // thing a frame would do otherwise.
    void set_frame(std::uint64_t index) {
        const std::uint64_t us = index * 1'000'000ULL;
        const auto rate = static_cast<std::uint64_t>(frame_rate_);
        frame_index_ = index;
        next_frame_us_ = static_cast<std::int64_t>(us / rate);
        frame_rest_ = static_cast<std::uint32_t>(us % rate);
    }
    // The next frame, as set_frame(frame_index_ + 1) would set it.
    void step_frame() {
        ++frame_index_;
        next_frame_us_ += frame_step_us_;
        frame_rest_ += frame_step_rest_;
        if (frame_rest_ >= static_cast<std::uint32_t>(frame_rate_)) {
            frame_rest_ -= static_cast<std::uint32_t>(frame_rate_);
            ++next_frame_us_;
        }
    }
    // Whether a frame now would run no hook at all: no scene to load, nothing
    // to start, no every-frame hook live.
    [[nodiscard]] bool idle(bool scene_pending) const {
        return !scene_pending && start_queue_.empty() && live_hooks_ == 0;
    }
    void begin_step() {
        ++steps_;
        if (seam_ != nullptr) seam_->step();
    }
    void drop_gone(const SceneGraph& graph);
    void start_queued(SceneGraph& graph);

    int frame_rate_;
    // Off, frames in which no hook would run are skipped.
    bool step_every_frame_;
    bool ended_ = false;
    bool lists_stale_ = false; // a behaviour went since the last compaction
    std::int64_t now_us_ = 0;
    std::uint64_t frame_index_ = 0;
    std::int64_t next_frame_us_ = 0; // frame_index_'s time
    // frame_index_ * 1e6 = next_frame_us_ * frame_rate_ + frame_rest_; a
    // frame lasts frame_step_us_ and frame_step_rest_ / frame_rate_ us.
    std::uint32_t frame_rest_ = 0;
    std::int64_t frame_step_us_;
    std::uint32_t frame_step_rest_;
    std::uint64_t steps_ = 0;
    Seam* seam_ = nullptr;
    // The records never move (Slots), so the lists point at them.
    std::vector<BehaviourRec*> frame_list_;
    std::vector<BehaviourRec*> late_frame_list_;
    std::vector<std::uint32_t> gui_list_;
    std::vector<std::uint32_t> start_queue_;
    std::int64_t live_hooks_ = 0; // behaviours with a frame, late-frame or GUI hook and hooks_on
    Scheduler<Due> queue_;
    // The functions of pending world actions; a slot is reused once its
    // action has been taken out to run.
    std::vector<WorldAction> actions_;
    std::vector<std::uint32_t> free_actions_;
    // The only state other threads touch. `posted_waiting_` spares the run
    // loop a lock on every step while nothing is posted.
    std::mutex inbox_mutex_;
    std::vector<std::function<void()>> inbox_;
    std::atomic<bool> posted_waiting_ = false;
};

template <class Host> void FrameSequence::advance(Host& host, std::int64_t t_us, bool frame_at_end) {
    const std::int64_t last_frame = frame_at_end ? t_us : t_us - 1;
    while (!ended_) {
        // Before the idle jump, so that a posted answer is never skipped past;
        // again after it, for answers that post more.
        if (posted() && host.run_posted()) continue;
        const std::int64_t next_due = queue_.empty() ? INT64_MAX : queue_.next_due();
        const std::int64_t next_input = seam_ == nullptr ? INT64_MAX : seam_->next_input_us();
        // Nothing below runs layer code before the step it decides on: an
        // input that ran goes round again.
        const bool idle_now = idle(host.scene_pending());
        if (!step_every_frame_ && idle_now) {
            // Idle frames before the next event (or past the end of the run)
            // change nothing: jump to the first frame at or after it. The
            // next frame is often that one already (the next event is sooner
            // than a frame away), and then nothing is divided.
            const std::int64_t until =
                std::min({next_due, next_input, last_frame == INT64_MAX ? last_frame : last_frame + 1});
            if (until == INT64_MAX) break;
            if (until > next_frame_us_) {
                const std::uint64_t first =
                    (static_cast<std::uint64_t>(until) * static_cast<std::uint64_t>(frame_rate_) + 999'999) / 1'000'000;
                if (first > frame_index_) set_frame(first);
            }
        }
        const std::int64_t next_frame = next_frame_us_;
        const std::int64_t next = std::min(next_frame, next_due);
        if (next_input <= t_us && host.run_input(next)) continue;
        const bool due_first = next_due <= next_frame;
        if (due_first ? next_due > t_us : next_frame > last_frame) break;
        now_us_ = next;
        if (due_first) {
            // Calls due at a frame's instant run before that frame.
            Due item = queue_.pop();
            if (!item.outside) begin_step();
            host.run_due(item);
        } else {
            if (idle_now) {
                host.run_frame();
                step_frame();
                continue;
            }
            // Frames that run hooks, one after the other, while nothing else
            // comes between them: what the loop above would decide each
            // time, with only what a frame can change asked again. A seam
            // may give inputs between frames; with one, every frame goes
            // round the whole loop.
            do {
                begin_step();
                host.run_frame();
                step_frame();
                if (ended_ || seam_ != nullptr || posted() || idle(host.scene_pending())) break;
                if (next_frame_us_ > last_frame || (!queue_.empty() && queue_.next_due() <= next_frame_us_)) break;
                now_us_ = next_frame_us_;
            } while (true);
        }
    }
    if (!ended_ && t_us > now_us_) now_us_ = t_us;
}

} // namespace adrelay::sim
