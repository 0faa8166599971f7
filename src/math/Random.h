#pragma once

#include <cstdint>

namespace quorvane {

// The C runtime's rand() sequence of the original platform, so every run builds the same
// random scenes: integers 0..32767, first state 1.
class Random {
  public:
    static constexpr int max = 0x7FFF;

    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
    std::uint32_t getState() const { return state; }
    void setState(std::uint32_t s) { state = s; }

  private:
    std::uint32_t state = 1;
};

// The one generator shared by every effect, drawn in the order effects are built and updated.
Random& sharedRandom();

}  // namespace quorvane
