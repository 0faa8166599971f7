#pragma once

#include <cstdint>
#include <memory>

#include "timeline/Effect.h"
#include "timeline/TimelineEntry.h"

namespace quorvane {

// Builds the effects of one type from the first row of each instance (its argument or file).
//
// The rule for failures, for every effect and loader: a constructor may throw when the effect
// cannot exist at all (the exception passes out of `create` and out of `Sequencer::build`); a
// loader of outside data (a picture, a mesh) returns false with a reason, prints it, and the
// effect goes on without that element.
class EffectFactory {
  public:
    virtual ~EffectFactory() = default;
    virtual EffectType typeId() const = 0;
    virtual std::unique_ptr<Effect> create(const TimelineEntry& row) = 0;
};

// What the effects of a script share (a sprite sheet, scratch arrays, worker threads): built
// before the first effect, released after the last. Memory only in the destructor.
class SharedResources {
  public:
    virtual ~SharedResources() = default;
};

// The factory of one type as a function of the row.
template <class Make>
class FunctionEffectFactory final : public EffectFactory {
  public:
    FunctionEffectFactory(EffectType type_, Make make_) : type(type_), make(std::move(make_)) {}
    EffectType typeId() const override { return type; }
    std::unique_ptr<Effect> create(const TimelineEntry& row) override { return make(row); }

  private:
    EffectType type;
    Make make;
};

template <class Make>
std::unique_ptr<EffectFactory> makeEffectFactory(EffectType type, Make make) {
    return std::make_unique<FunctionEffectFactory<Make>>(type, std::move(make));
}

}  // namespace quorvane
