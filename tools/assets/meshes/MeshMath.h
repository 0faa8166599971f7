/*
 * Vector arithmetic and seeded random numbers for building and lighting scenes. The vector
 * functions keep no state, while the generator advances a counter on each draw, so both the seed
 * and the order of draws decide a result.
 */
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvane::meshgen {

// Double precision is used while building and lighting the scenes; the file stores floats.
struct V3 {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr V3() = default;
    constexpr V3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // Any index other than 0 or 1 means z, with no range check; callers wrap axes with % 3.
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr V3 operator-() const { return {-x, -y, -z}; }
    constexpr V3 operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr V3 operator*(const V3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr V3& operator+=(const V3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
};

constexpr double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr V3 cross(const V3& a, const V3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const V3& a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero instead of dividing by zero, so coincident points give no direction
// rather than NaN.
inline V3 normalize(const V3& a) {
    const double l = length(a);
    return l > 0.0 ? a * (1.0 / l) : V3{};
}
// t is not clamped: values outside 0..1 extrapolate.
constexpr V3 lerp(const V3& a, const V3& b, double t) { return a + (b - a) * t; }

// Small deterministic generator (SplitMix64), seeded per element so results never depend on
// which thread did the work.
class Rng {
  public:
    // The multiplication drives neighbouring seeds far apart, so consecutive elements do not start
    // on overlapping short runs.
    explicit Rng(std::uint64_t seed)
        : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // Unsigned overflow wraps by design. The odd step takes the state through all 2^64 values
    // before it repeats.
    std::uint64_t nextBits() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double next() { return static_cast<double>(nextBits() >> 11) * (1.0 / 9007199254740992.0); }

  private:
    std::uint64_t state;
};

}  // namespace quorvane::meshgen
