#pragma once

// A command line made from a fuzzer's bytes: the words between NUL bytes, after the program's
// name, with argv's terminating null. The words live as long as the object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::fuzz {

class Arguments {
  public:
    // More words than any real command line has are cut off.
    static constexpr std::size_t maxWords = 64;

    Arguments(const char* program, const std::uint8_t* data, std::size_t size) {
        words.emplace_back(program);
        std::string word;
        for (std::size_t i = 0; i < size && words.size() <= maxWords; ++i) {
            if (data[i] == 0) {
                words.push_back(word);
                word.clear();
            } else {
                word += static_cast<char>(data[i]);
            }
        }
        if (!word.empty() && words.size() <= maxWords) words.push_back(word);
        for (std::string& w : words) pointers.push_back(w.data());
        pointers.push_back(nullptr);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return pointers.data(); }

  private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};

}  // namespace quorvane::fuzz
