#include "adrelay/layer.h"

namespace adrelay {

void register_layer_classes(platform::ClassRegistry& /*registry*/) {}

} // namespace adrelay
