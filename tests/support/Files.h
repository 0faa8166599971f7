#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// Whole-file reads and writes for fixtures. readFile gives an empty vector when the file
// cannot be read; writeFile is false when the file cannot be written.
std::vector<std::uint8_t> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace quorvane::test
