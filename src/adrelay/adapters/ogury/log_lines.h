#pragma once

#include "adrelay/core/messages.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/engine.h"

#include <string>
#include <string_view>

namespace adrelay::ogury {

// The operations of an Ogury listener as a behaviour that only logs: each
// writes one line and does nothing else; reachable by name only. `Self` words
// its lines with two constants: `plain_prefix` comes before an operation's
// name, `text_prefix` before the name of one that logs a text.
template <class Self> class LogLines : public platform::BehaviourOf<Self> {
public:
    void OnAdAvailable() { plain("OnAdAvailable"); }
    void OnAdClosed() { plain("OnAdClosed"); }
    void OnAdDisplayed() { plain("OnAdDisplayed"); }
    void OnAdLoaded() { plain("OnAdLoaded"); }
    void OnAdNotAvailable() { plain("OnAdNotAvailable"); }
    void OnAdNotLoaded() { plain("OnAdNotLoaded"); }
    void OnAdError(std::string_view error) { with_text("OnAdError ", error); }

protected:
    void plain(std::string_view operation) const {
        this->engine().log(std::string(Self::plain_prefix) + std::string(operation));
    }
    // The text follows the words as it stands.
    void with_text(std::string_view words, std::string_view text) const {
        this->engine().log(std::string(Self::text_prefix) + std::string(words) + std::string(text));
    }
    static void operations(platform::ClassBuilder<Self>& b) {
        b.template method<&Self::OnAdAvailable>(msg::OnAdAvailable)
            .template method<&Self::OnAdClosed>(msg::OnAdClosed)
            .template method<&Self::OnAdDisplayed>(msg::OnAdDisplayed)
            .template method<&Self::OnAdLoaded>(msg::OnAdLoaded)
            .template method<&Self::OnAdNotAvailable>(msg::OnAdNotAvailable)
            .template method<&Self::OnAdNotLoaded>(msg::OnAdNotLoaded)
            .template method<&Self::OnAdError>(msg::OnAdError);
    }
};

} // namespace adrelay::ogury
