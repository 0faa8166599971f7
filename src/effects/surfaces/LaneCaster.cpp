// The ray caster's field evaluation and marching, compiled once per instruction set and chosen
// at run time: 16 lanes with AVX-512F, 8 with AVX2, 4 with the baseline (SSE2 on x86-64, NEON
// on AArch64), and one lane without vectors. Each set has its own copy of the fields and the
// marcher in a namespace of its own under a target pragma, so a wide copy never stands in for
// a narrow one at link time and nothing wider than the baseline runs unless the CPU has it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANE_X86 1
#endif

#include "effects/surfaces/ImplicitSurface.h"
#include "effects/surfaces/RayPool.h"
#include "effects/surfaces/SurfaceCatalogue.h"

namespace quorvane {

namespace lanes4 {
#define QUORVANE_LANES 4
#include "effects/surfaces/LaneMarcher.inl"
#undef QUORVANE_LANES
}  // namespace lanes4

#ifdef QUORVANE_X86
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace lanes8 {
#define QUORVANE_LANES 8
#include "effects/surfaces/LaneMarcher.inl"
#undef QUORVANE_LANES
}  // namespace lanes8
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
namespace lanes16 {
#define QUORVANE_LANES 16
#include "effects/surfaces/LaneMarcher.inl"
#undef QUORVANE_LANES
}  // namespace lanes16
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

template <class S>
std::uint64_t castLanes(const S& surface, int lanes, const CastJob& job, RaySource& source) {
    switch (lanes) {
#ifdef QUORVANE_X86
        case 16:
            return lanes16::marchLanes(surface, job, source);
        case 8:
            return lanes8::marchLanes(surface, job, source);
#endif
        case 4:
            return lanes4::marchLanes(surface, job, source);
        default: {
            const auto f = [&surface](float x, float y, float z) {
                return fields::at(surface, x, y, z);
            };
            return castRange(f, job, source);
        }
    }
}

template std::uint64_t castLanes(const NoisyBlobs&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const RingCluster&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const QuaternionJulia&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const CubeBlobs&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const SpinningCubeBlobs&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const CarvedCube&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const PowerSurface&, int, const CastJob&, RaySource&);
template std::uint64_t castLanes(const BoxCluster&, int, const CastJob&, RaySource&);

int widestLanes() {
#ifdef QUORVANE_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16;
    if (__builtin_cpu_supports("avx2")) return 8;
    return 4;
#else
    return 4;
#endif
}

const char* laneInstructionSet(int lanes) {
    switch (lanes) {
        case 16:
            return "AVX-512F";
        case 8:
            return "AVX2";
        case 4:
#if defined(QUORVANE_X86)
            return "SSE2";
#elif defined(__aarch64__)
            return "NEON";
#else
            return "generic vectors";
#endif
        default:
            return "scalar";
    }
}

}  // namespace quorvane
