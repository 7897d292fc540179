#pragma once

#include "adrelay/sim/sessions.h"
#include "adrelay/sim/trace.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace adrelay::sim {

// A few lines on what one run did, for whoever watched its trace go by. It is
// read off the same records, as they stream, the way the figures of many
// sessions are, so the two never tell different stories.
class RunSummary {
public:
    void see(const TraceRecord& r);
    // `stopped_us`: where the run was stopped, should the process not have
    // ended by itself.
    [[nodiscard]] std::string text(std::int64_t stopped_us) const;

private:
    SessionObserver session_;
    std::vector<std::pair<std::string, std::int64_t>> scenes_; // each scene loaded, and when
    std::map<std::string, std::uint64_t> shown_;               // "<network> <kind>" -> ads on screen
    std::map<std::string, std::int64_t> wallint_;              // state-machine object -> its latest `wallint`
    // "offerwall" or "survey" -> network -> what its payouts added up to.
    std::map<std::string, std::map<std::string, std::int64_t>> paid_;
    std::uint64_t drops_ = 0;
    std::int64_t end_us_ = -1;
    std::string end_;
};

} // namespace adrelay::sim
