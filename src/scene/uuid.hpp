#pragma once

#include <string>

namespace velmora {

// A random version-4 UUID in lower-case canonical text
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string newUuid();

} // namespace velmora
