#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

std::vector<std::uint8_t> readFile(const std::string& path);
// Writes bytes to a file; false when it cannot.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace quorvane::test
