// The one set of step and draw switches the liquid scenes use.
#include "liquidfun/Settings.h"

#include "particles/ParticleSystem.h"

namespace zelframe {

// One field a line with its name beside it; the formatter would split the diagnostics apart.
// clang-format off
const Settings settings = {
    60.0f,                                                          // hz
    8,                                                              // velocity iterations
    3,                                                              // position iterations
    particles::CalculateParticleIterations(10.0f, 0.04f, 1.0f / 60.0f),
    1,                                                              // draw shapes
    1,                                                              // draw particles
    0,                                                              // draw joints
    0, 0, 0, 0, 0, 0, 0, 0,                                         // diagnostics
    1,                                                              // warm starting
    1,                                                              // continuous
    0,                                                              // sub-stepping
    1,                                                              // sleeping allowed
    0,                                                              // paused
    0,                                                              // single step
    0,                                                              // strict contacts
    0.0f,                                                           // last step time
};
// clang-format on

}  // namespace zelframe
