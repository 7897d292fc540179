#include "adrelay/sim/message_routes.h"

#include <string>

namespace adrelay::sim {

const RouteCache::Route& MessageRoutes::draw(ObjectRec& rec, platform::Symbol name) {
    // A send running further out may be walking this route: it sees the
    // count move and goes on by the behaviours instead.
    ++upheavals_;
    RouteCache& cache = rec.routes;
    const unsigned r = cache.older;
    cache.older ^= 1;
    RouteCache::Stop* const first = cache.stops.data() + r * rec.behaviours.size();
    std::uint32_t size = 0;
    for (std::uint32_t i = 0; i < rec.behaviours.size(); ++i) {
        const BehaviourRec& b = graph_.behaviour(rec.behaviours[i]);
        if (const platform::MethodFn fn = b.info->method(name)) first[size++] = {fn, b.instance.get(), i};
    }
    cache.routes[r] = {name.id(), size, first};
    return cache.routes[r];
}

void MessageRoutes::send_rest(const ObjectRec& rec, platform::ObjectHandle target, platform::Symbol name,
                              std::string_view arg, std::uint32_t from) {
    // Behaviours die only with their object, and only its liveness and the
    // process can change under a method, so those alone are checked again
    // each time: its generation moves on when it dies.
    for (std::uint32_t i = from; i < rec.behaviours.size(); ++i) {
        if (rec.generation != target.generation || frames_.ended()) return;
        const BehaviourRec& b = graph_.behaviour(rec.behaviours[i]);
        if (const platform::MethodFn fn = b.info->method(name)) fn(*b.instance, arg);
    }
}

void MessageRoutes::drop_answer(platform::BehaviourRef ref, std::string_view what) {
    recorder_.drop("callback", std::string(what) + " for destroyed " + recorder_.describe(ref));
}

} // namespace adrelay::sim
