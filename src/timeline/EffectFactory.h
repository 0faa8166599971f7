#pragma once

#include <cstdint>
#include <new>

#include "timeline/Effect.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

// Builds the effects of one type and owns the resources all of them share.
class EffectFactory {
  public:
    virtual ~EffectFactory() = default;
    virtual std::int32_t typeId() const = 0;
    // A new effect built from a row's argument; null when memory is exhausted. An exception
    // from the constructor passes on after the allocation is freed.
    virtual Effect* create(std::intptr_t argument) = 0;
    // Each does its work on its first call only (per type, for the whole run).
    virtual void loadShared() = 0;
    virtual void freeShared() = 0;
};

// How a type reads its row argument.
enum class ArgumentKind { Integer, FileName };

// The factory of one effect type. An effect class with shared resources provides static
// loadSharedResources() and freeSharedResources(); both run at most once per run.
template <std::int32_t Type, class EffectT, ArgumentKind Kind>
class TypedEffectFactory final : public EffectFactory {
  public:
    std::int32_t typeId() const override { return Type; }

    Effect* create(std::intptr_t argument) override {
        if constexpr (Kind == ArgumentKind::FileName) {
            return new (std::nothrow) EffectT(argumentFileName(argument));
        } else {
            return new (std::nothrow) EffectT(static_cast<int>(argument));
        }
    }

    void loadShared() override {
        if (loaded) return;
        if constexpr (requires { EffectT::loadSharedResources(); }) EffectT::loadSharedResources();
        loaded = true;
    }

    void freeShared() override {
        if (freed) return;
        if constexpr (requires { EffectT::freeSharedResources(); }) EffectT::freeSharedResources();
        freed = true;
    }

    static bool sharedLoaded() { return loaded; }
    static bool sharedFreed() { return freed; }

  private:
    static inline bool loaded = false;
    static inline bool freed = false;
};

}  // namespace quorvane
