/*
 * Constructs the generator on the first call and returns that same object afterwards.
 */
#include "math/Random.h"

namespace quorvane {

Random& sharedRandom() {
    static Random generator;
    return generator;
}

}  // namespace quorvane
