// No configured identifier appears in full in any form of the trace: every
// network is asked for an ad and every dispatcher code is shown.
#include "fixture.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/trace.h"

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

class Masking : public LayerTest {
protected:
    void expect_no_identifier_in_full() {
        const platform::Configuration config = sample_configuration();
        for (const auto& r : world.trace().records())
            for (const std::string& form : {sim::format_text(r), sim::format_json(r)})
                for (const auto& [key, value] : config.values())
                    ASSERT_EQ(form.find(value), std::string::npos) << key << " in full: " << form;
    }
};

TEST_F(Masking, EveryCallIntoEverySdkShowsIdentifiersMaskedOnly) {
    world.trace().set_messages(true);
    for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
        for (const std::string& kind : n->kinds)
            policy(n->name.c_str(), kind.c_str(), Answer::NoFill);
    boot();
    // A waterfall run that asks every network in turn.
    world.spawn("moreshow");
    for (int i = 0; i < 60; ++i) {
        world.run_for(1);
        world.send(fields<shared::more>().moreob, msg::moreload);
    }
    // Every dispatcher code.
    for (std::int32_t code = 0; code <= 10; ++code) {
        state().set_fill(AdSource{code});
        world.send(state().fillz, msg::fill3);
        world.run_for(1);
    }
    ASSERT_GE(world.trace().records().size(), 100u);
    for (const char* call : {"load_ad placement=", "play_ad placement="})
        EXPECT_GE(std::count_if(world.trace().records().begin(), world.trace().records().end(),
                                [&](const auto& r) { return r.subject == "vungle" && r.details.rfind(call, 0) == 0; }),
                  1)
            << call;
    expect_no_identifier_in_full();
}

} // namespace
} // namespace adrelay::testing
