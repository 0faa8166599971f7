#pragma once

#include <cstdint>

namespace quorvane {

// One row of a script.
struct TimelineEntry {
    std::int32_t type;       // effect type 0..8, key into the factory registry
    std::int32_t instance;   // rows with equal (type, instance) share one effect object
    std::intptr_t argument;  // an integer or the address of a file name, as the type requires
    std::uint32_t settings;  // packed per-type settings
    double start;            // the row is active while start <= t < end
    double end;
    double from;         // parameter value at start
    double to;           // parameter value at end
    std::int32_t layer;  // higher layers are drawn first, the lowest last (on top)
};

// Argument word holding the address of a file name.
inline std::intptr_t fileArgument(const char* name) {
    return reinterpret_cast<std::intptr_t>(name);
}
inline const char* argumentFileName(std::intptr_t argument) {
    return reinterpret_cast<const char*>(argument);
}

}  // namespace quorvane
