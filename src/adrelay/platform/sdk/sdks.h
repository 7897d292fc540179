#pragma once

namespace adrelay::platform {

// Access to each ad network's SDK. Every network adds its accessor here, next
// to its interface in sdk/<network>.h.
class Sdks {
public:
    virtual ~Sdks() = default;
};

} // namespace adrelay::platform
