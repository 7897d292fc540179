/*
 * Boils the trace of one run down to a short block of text with one labelled line per topic.
 * Records stream in one at a time through see(), which hands each to the session observer and also
 * keeps tallies of its own. text() then joins those tallies with the figures the observer and its
 * policies work out. Records have to arrive in trace order, since a payout is worth whatever
 * earlier records left in `wallint_` and is credited to the observer's last actor.
 */
#include "adrelay/sim/summary.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace adrelay::sim {
namespace {

// The objects whose state machines take payouts, and what pays into each.
std::string_view payout_of(std::string_view object) {
    // The label becomes the key in `paid_` and so the word printed on the payouts line. The empty
    // view for other objects is what see() tests to pass them over.
    if (object == "Reward14") return "offerwall";
    if (object == "Reward7") return "survey";
    return {};
}

constexpr std::string_view kWallint = "wallint=";

std::string seconds(std::int64_t us) { return format_seconds(us) + " s"; }

// Keys must be std::string, as the separator is joined to them with +. An empty map gives an empty
// text, for which callers put their own wording.
template <class Map> std::string counts_text(const Map& counts) {
    std::string out;
    for (const auto& [name, n] : counts)
        out += (out.empty() ? "" : ", ") + name + " " + std::to_string(n);
    return out;
}

std::string line(std::string_view key, const std::string& text) {
    std::string out = "  ";
    out += key;
    // Values line up in one column: "ended" (5) gets 6 spaces, "waterfall" (9) gets 2. A key of 11
    // characters or more still gets one, and the subtraction cannot wrap.
    out.append(key.size() < 11 ? 11 - key.size() : 1, ' ');
    return out + text + "\n";
}

} // namespace

// The observer sees the record before the branches run, because the payout branch asks it for the
// last actor.
void RunSummary::see(const TraceRecord& r) {
    session_.see(r);
    if (r.kind == "scene" && r.details == "loaded") {
        scenes_.emplace_back(r.subject, r.time_us);
    } else if (r.kind == "ad" && r.details.ends_with(" on screen")) {
        // Subject "A" with details "video on screen" is counted under "A video".
        std::string shown(r.subject);
        shown += ' ';
        shown += r.details.substr(0, r.details.size() - std::string_view(" on screen").size());
        ++shown_[std::move(shown)];
    } else if (r.kind == "var" && !payout_of(r.subject).empty() && r.details.starts_with(kWallint)) {
        // The whole rest of the text must be a number that fits: "12x" or an overflow leaves the
        // earlier value standing. An object with no value yet pays 0.
        const char* first = r.details.data() + kWallint.size();
        const char* last = r.details.data() + r.details.size();
        std::int64_t value = 0;
        if (const auto [end, ec] = std::from_chars(first, last, value); ec == std::errc{} && end == last)
            wallint_[std::string(r.subject)] = value;
    } else if (r.kind == "event" && r.details == "wallevent" && !payout_of(r.subject).empty()) {
        // The state machine pays what its variable holds when the event comes.
        paid_[std::string(payout_of(r.subject))][std::string(session_.last_actor())] +=
            wallint_[std::string(r.subject)];
    } else if (r.kind == "drop") {
        ++drops_;
    } else if (r.kind == "end") {
        // A time of 0 or more is what tells text() that the process ended by itself.
        end_us_ = r.time_us;
        end_ = r.details;
    }
}

std::string RunSummary::text(std::int64_t stopped_us) const {
    SessionFigures f;
    session_.finish(f);
    std::string out = "summary of the run\n";
    out += line("ended", end_us_ < 0 ? "still running when stopped at " + seconds(stopped_us)
                                     : "at " + seconds(end_us_) + ": " + end_);

    std::string scenes;
    for (const auto& [name, us] : scenes_)
        scenes += (scenes.empty() ? "" : ", ") + name + " " + format_seconds(us);
    out += line("scenes", scenes.empty() ? "none loaded" : scenes);

    // One session: each histogram holds its one time, or counts it as never.
    const std::int64_t load_ms = f.load_gone.quantile(1.0), first_ms = f.first_interstitial.quantile(1.0);
    // Needs finish() to have put an entry in `startup_end`, as begin() is read unchecked. The
    // reference points into `f`.
    const std::string& ended_at = f.startup_end.begin()->first;
    std::string startup;
    if (load_ms < 0)
        startup = "\"Load\" never removed";
    else if (ended_at == SessionFigures::kNoAd)
        startup = "\"Load\" gone at " + seconds(load_ms * 1000) + " with no interstitial on screen";
    else
        startup = "\"Load\" gone at " + seconds(load_ms * 1000) + " under " + ended_at + "'s interstitial";
    // The histograms hold milliseconds and seconds() takes microseconds, hence the factor of 1000.
    startup += first_ms < 0 ? "; no interstitial shown" : "; first interstitial at " + seconds(first_ms * 1000);
    out += line("start-up", startup);

    std::uint64_t finds = 0;
    for (const auto& [net, n] : f.waterfall_finds)
        finds += n;
    out += line("waterfall", finds == 0 ? "nothing found"
                                        : std::to_string(finds) + (finds == 1 ? " find: " : " finds: ") +
                                              counts_text(f.waterfall_finds));
    out += line("ads shown", shown_.empty() ? "none" : counts_text(shown_));

    // Turns network -> slot into slot -> network, so that each slot is printed once with its
    // networks after it.
    std::map<std::string, std::map<std::string, std::uint64_t>> by_slot;
    for (const auto& [net, slots] : f.rewards_placed)
        for (const auto& [slot, n] : slots)
            by_slot[slot][net] += n;
    std::string rewards;
    for (const auto& [slot, nets] : by_slot)
        rewards += (rewards.empty() ? "slot " : "; slot ") + slot + ": " + counts_text(nets);
    out += line("rewards", rewards.empty() ? "none placed" : rewards);

    std::string payouts;
    for (const auto& [what, nets] : paid_)
        payouts += (payouts.empty() ? "" : "; ") + what + ": " + counts_text(nets);
    out += line("payouts", payouts.empty() ? "none" : payouts);

    // What the policies held back and the ads earned, when there is any.
    const PolicyFigures p = session_.policies().figures();
    std::uint64_t timeouts = 0, dropped = 0;
    for (const auto& [net, n] : p.timeouts)
        timeouts += n;
    for (const auto& [net, n] : p.rewards_dropped)
        dropped += n;
    // One nonzero figure prints the whole line, zeros included: "1 time-out (A 1), 0 paced, 2
    // capped, 0 rewards dropped".
    if (timeouts + p.paced + p.capped + dropped > 0) {
        const auto counted = [](std::uint64_t n, const char* one, const char* many) {
            return std::to_string(n) + " " + (n == 1 ? one : many);
        };
        std::string held = counted(timeouts, "time-out", "time-outs");
        if (timeouts > 0) held += " (" + counts_text(p.timeouts) + ")";
        held += ", " + std::to_string(p.paced) + " paced, " + std::to_string(p.capped) + " capped, " +
                counted(dropped, "reward dropped", "rewards dropped");
        out += line("policies", held);
    }
    if (!p.revenue_by_network.empty()) {
        std::string earned = revenue_text(session_.policies().revenue()) + ":";
        // A colon at the end means no network has been added yet, so the first follows a space and
        // later ones a comma.
        for (const auto& [net, e] : p.revenue_by_network)
            earned += (earned.back() == ':' ? " " : ", ") + net + " " + revenue_text(e.units);
        out += line("revenue", earned);
    }

    if (drops_ > 0) out += line("dropped", std::to_string(drops_) + " (the trace's drop records)");
    return out;
}

} // namespace adrelay::sim
