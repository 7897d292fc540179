#pragma once

#include "adrelay/core/codes.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/process.h"

#include <cstdint>

namespace adrelay::platform {
class Engine;
}

namespace adrelay::shared {

// The interstitial state, owned by Interstitial_fillshow: which network holds
// a loaded interstitial (`fill`), the mode (`fillfirst`: 0 start-up, 1 a
// waterfall run in progress, 2 the run found an ad), the kind of the latest
// waterfall trigger (`fillmore`) and the dispatcher's object (`fillz`). Every
// change is reported to the platform, which shows it in the trace.
class Interstitial_fillshow {
public:
    explicit Interstitial_fillshow(platform::Process& process) : engine_(process.engine()) {}

    [[nodiscard]] std::int32_t fill() const { return fill_; }
    [[nodiscard]] std::int32_t fillfirst() const { return fillfirst_; }
    [[nodiscard]] std::int32_t fillmore() const { return fillmore_; }
    void set_fill(AdSource v) { set(fill_, code_of(v)); }
    void set_fillfirst(std::int32_t v) { set(fillfirst_, v); }
    void set_fillmore(std::int32_t v) { set(fillmore_, v); }

    platform::ObjectHandle fillz;

private:
    void set(std::int32_t& field, std::int32_t v);

    platform::Engine& engine_;
    std::int32_t fill_ = 0;
    std::int32_t fillfirst_ = 0;
    std::int32_t fillmore_ = 0;
};

} // namespace adrelay::shared
