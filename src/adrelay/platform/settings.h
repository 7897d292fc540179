#pragma once

#include <string_view>

namespace adrelay::platform {

// The persistent store of integer settings.
class Settings {
public:
    virtual ~Settings() = default;
    [[nodiscard]] virtual int get_int(std::string_view key, int default_value) = 0;
    virtual void set_int(std::string_view key, int value) = 0;
    // Makes every written value durable.
    virtual void save() = 0;
};

} // namespace adrelay::platform
