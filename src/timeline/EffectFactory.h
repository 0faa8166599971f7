#pragma once

#include <cstdint>
#include <memory>

#include "timeline/Effect.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

// Builds the effects of one type from a row's argument.
//
// The rule for failures, for every effect and loader: a constructor may throw when the effect
// cannot exist at all (the exception passes out of `create` and out of `Sequencer::build`); a
// loader of outside data (a picture, a mesh) returns false with a reason, prints it, and the
// effect goes on without that element.
class EffectFactory {
  public:
    virtual ~EffectFactory() = default;
    virtual std::int32_t typeId() const = 0;
    virtual std::unique_ptr<Effect> create(std::intptr_t argument) = 0;
};

// What the effects of a script share (a sprite sheet, scratch arrays, worker threads): built
// before the first effect, released after the last. Memory only in the destructor.
class SharedResources {
  public:
    virtual ~SharedResources() = default;
};

// The factory of one type as a function of the row's argument.
template <class Make>
class FunctionEffectFactory final : public EffectFactory {
  public:
    FunctionEffectFactory(std::int32_t type_, Make make_) : type(type_), make(std::move(make_)) {}
    std::int32_t typeId() const override { return type; }
    std::unique_ptr<Effect> create(std::intptr_t argument) override { return make(argument); }

  private:
    std::int32_t type;
    Make make;
};

template <class Make>
std::unique_ptr<EffectFactory> makeEffectFactory(std::int32_t type, Make make) {
    return std::make_unique<FunctionEffectFactory<Make>>(type, std::move(make));
}

}  // namespace quorvane
