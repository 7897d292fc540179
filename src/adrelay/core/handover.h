#pragma once

#include "adrelay/platform/behaviour.h"

// Requests that one component makes of another network's SDK, written once.
namespace adrelay::handover {

// An AdColony interstitial for the interstitial zone, with no ad options.
// The ad stored from an earlier answer is let go first, so that "fill3" can
// only show the answer to this request.
void request_adcolony_interstitial(const platform::Behaviour& self);

} // namespace adrelay::handover
