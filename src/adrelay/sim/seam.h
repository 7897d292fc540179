#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace adrelay::sim {

struct CallbackSpec;
struct ScriptAction;
using CallbackArgs = std::map<std::string, std::string, std::less<>>;

// What crosses between the layer and everything outside it, where a world
// can see it: a recording keeps it, a replay gives it back. A world without
// a seam runs as it always has, and costs one pointer test per crossing.
class Seam {
public:
    virtual ~Seam() = default;

    // --- the fake SDKs ---------------------------------------------------------------
    // A callback a fake is about to give the layer, its arguments complete.
    // False when the fake's own is not to be given (a replay gives the
    // recorded ones instead).
    virtual bool callback(std::string_view network, const CallbackSpec& spec, const CallbackArgs& args) = 0;
    // An SDK call of the layer that answers nothing: "operation details", as
    // its trace record reads.
    virtual void call(std::string_view network, std::string_view call) = 0;
    // Before a question ("operation subject") is answered: the answer the
    // recording holds for it here, taken; nothing when it holds none.
    virtual std::optional<std::string> replayed_answer(std::string_view network, std::string_view call) = 0;
    // A question's record was written with this answer.
    virtual void asked(std::string_view network, std::string_view call, std::string_view answer) = 0;
    // Whether the fakes answer requests and end ads by themselves (false
    // under replay: the recording holds what they did).
    [[nodiscard]] virtual bool fakes_answer() const = 0;
    // A network answered the request under `key` by itself (the fakes' own
    // state goes with it: what a replay gives back first).
    virtual void answered(std::string_view network, std::string_view key, bool filled) = 0;
    // The viewer watched the ad on screen to its end.
    virtual void watched() = 0;
    // A random integer of the platform, from [min, max_exclusive): the
    // world's own draw, or the recorded one.
    virtual int draw(int min, int max_exclusive, int own) = 0;

    // --- the script ----------------------------------------------------------------------
    // A script action, as it is performed.
    virtual void input(const ScriptAction& action) = 0;

    // --- the main loop ---------------------------------------------------------------------
    // The time of the next input the seam will give, so that the loop does
    // not jump past it; INT64_MAX for none.
    [[nodiscard]] virtual std::int64_t next_input_us() const = 0;
    // Gives the next input when it is due before the world's next own item
    // (at `next_us`); true when it gave one.
    virtual bool run_input(std::int64_t next_us) = 0;
    // A step of the main loop begins: a frame that runs a hook, or a delayed
    // call.
    virtual void step() = 0;
};

} // namespace adrelay::sim
