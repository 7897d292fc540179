#pragma once

#include <map>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

class Vungle {
public:
    using Options = std::map<std::string, bool, std::less<>>;

    virtual ~Vungle() = default;
    virtual void load_ad(std::string_view placement) = 0;
    virtual void play_ad(const Options& options, std::string_view placement) = 0;
};

} // namespace adrelay::platform::sdk
