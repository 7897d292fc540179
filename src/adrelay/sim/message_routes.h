#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/sim/frame_sequence.h"
#include "adrelay/sim/scene_graph.h"
#include "adrelay/sim/trace_recorder.h"

#include <cstdint>
#include <string_view>

namespace adrelay::sim {

// Named messages to an object's behaviours, and SDK answers to the
// behaviour that subscribed: who receives them, in which order, and what
// happens when the receiver is gone. The caller nests what runs.
class MessageRoutes {
public:
    MessageRoutes(SceneGraph& graph, TraceRecorder& recorder, const FrameSequence& frames)
        : graph_(graph), recorder_(recorder), frames_(frames) {}

    // Whatever a send walking a route must notice happened: an object died,
    // the process ended.
    void upheave() { ++upheavals_; }

    // The live object a message goes to, its sending traced; null (and the
    // message dropped) when there is none.
    [[gnu::always_inline]] ObjectRec* target(platform::ObjectHandle target, platform::Symbol name,
                                             std::string_view arg) {
        ObjectRec* o = graph_.live(target);
        if (o == nullptr) [[unlikely]] {
            recorder_.drop_message(target, name);
            return nullptr;
        }
        if (recorder_.messages()) [[unlikely]]
            recorder_.trace_message(target, name, arg);
        return o;
    }

    // Runs, in order, the method `name` of every behaviour of `rec` that has
    // one. The records stay where they are while the slots grow, and an
    // object's behaviours are fixed when it is made, so a route holds until
    // it is redrawn for a third name. While nothing dies, the process goes on
    // and no route is redrawn, the walk checks nothing else between two
    // methods.
    [[gnu::always_inline]] void send(ObjectRec& rec, platform::ObjectHandle target, platform::Symbol name,
                                     std::string_view arg) {
        const RouteCache::Route* route = &rec.routes.routes[0];
        if (route->name != name.id()) [[unlikely]] {
            route = &rec.routes.routes[1];
            if (route->name != name.id()) route = &draw(rec, name);
        }
        if (route->size == 0) return;
        const RouteCache::Stop* stop = route->first;
        const RouteCache::Stop* const last = stop + (route->size - 1);
        if (stop != last) {
            const std::uint32_t calm = upheavals_;
            for (; stop != last; ++stop) {
                const std::uint32_t next = stop->index + 1;
                stop->fn(*stop->instance, arg);
                if (upheavals_ != calm) [[unlikely]] {
                    send_rest(rec, target, name, arg, next);
                    return;
                }
            }
        }
        // After the last method nothing is left to check: most names have one.
        last->fn(*last->instance, arg);
    }

    // The live behaviour an SDK answer goes to; null (and the answer
    // dropped) when it is gone.
    [[gnu::always_inline]] platform::Behaviour* handler(platform::BehaviourRef ref, std::string_view what) {
        BehaviourRec* b = graph_.live(ref);
        if (b == nullptr) [[unlikely]] {
            drop_answer(ref, what);
            return nullptr;
        }
        return b->instance.get();
    }

private:
    // Redraws the older route for `name`.
    [[gnu::noinline]] const RouteCache::Route& draw(ObjectRec& rec, platform::Symbol name);
    // Out of line: the drop's texts would make every delivery's frame larger.
    [[gnu::noinline]] void drop_answer(platform::BehaviourRef ref, std::string_view what);
    [[gnu::noinline]] void send_rest(const ObjectRec& rec, platform::ObjectHandle target, platform::Symbol name,
                                     std::string_view arg, std::uint32_t from);

    SceneGraph& graph_;
    TraceRecorder& recorder_;
    const FrameSequence& frames_;
    std::uint32_t upheavals_ = 0;
};

} // namespace adrelay::sim
