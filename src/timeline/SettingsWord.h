#pragma once

#include <cstdint>

namespace quorvane {

// A colour as settings words hold it: 0x00RRGGBB.
struct PackedColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static constexpr PackedColor unpack(std::uint32_t word) {
        return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word)};
    }
    constexpr std::uint32_t pack() const {
        return (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | std::uint32_t{blue};
    }
    friend constexpr bool operator==(const PackedColor&, const PackedColor&) = default;
};

// The top byte of a settings word, where a type keeps a mode beside a colour.
constexpr std::uint8_t topByte(std::uint32_t word) { return static_cast<std::uint8_t>(word >> 24); }

// The 4-bit field at bit `shift`.
constexpr std::uint8_t nibbleAt(std::uint32_t word, int shift) {
    return static_cast<std::uint8_t>((word >> shift) & 0xFu);
}

}  // namespace quorvane
