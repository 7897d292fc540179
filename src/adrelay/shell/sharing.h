#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"

#include <string>

namespace adrelay {
namespace shell {

// The addresses the share and privacy buttons open, built once per process
// from the configuration. A share address is the network's share endpoint,
// the query naming the shared text, and the game's store page appended as it
// stands (not percent-encoded: the networks read it back as a plain address).
struct Addresses {
    explicit Addresses(platform::Process& process);

    std::string FB, FB2, FB3, FB4, FB5, PrivacyPolicy;
};

// A button that opens one fixed address, once, when it starts.
template <class Self, std::string Addresses::*Address> class OpensAddress : public platform::BehaviourOf<Self> {
public:
    void on_start() override { this->engine().open_url(this->process().template get<Addresses>().*Address); }

protected:
    static platform::ClassInfo describe_as(const char* name) { return platform::ClassBuilder<Self>(name).build(); }
};

} // namespace shell

// Shares the store page on Facebook.
class FB : public shell::OpensAddress<FB, &shell::Addresses::FB> {
public:
    static platform::ClassInfo describe() { return describe_as("FB"); }
};

// Shares the store page on LINE.
class FB2 : public shell::OpensAddress<FB2, &shell::Addresses::FB2> {
public:
    static platform::ClassInfo describe() { return describe_as("FB2"); }
};

// Shares the store page on Weibo, whose endpoint is plain HTTP.
class FB3 : public shell::OpensAddress<FB3, &shell::Addresses::FB3> {
public:
    static platform::ClassInfo describe() { return describe_as("FB3"); }
};

// Shares the store page on Plurk.
class FB4 : public shell::OpensAddress<FB4, &shell::Addresses::FB4> {
public:
    static platform::ClassInfo describe() { return describe_as("FB4"); }
};

// Shares the store page on Twitter.
class FB5 : public shell::OpensAddress<FB5, &shell::Addresses::FB5> {
public:
    static platform::ClassInfo describe() { return describe_as("FB5"); }
};

// Opens the game's privacy policy.
class PrivacyPolicy : public shell::OpensAddress<PrivacyPolicy, &shell::Addresses::PrivacyPolicy> {
public:
    static platform::ClassInfo describe() { return describe_as("PrivacyPolicy"); }
};

} // namespace adrelay
