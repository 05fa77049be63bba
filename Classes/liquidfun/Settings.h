#pragma once

namespace zelframe {

/// Step and draw switches of a liquid scene. Only the fields with a comment saying so take
/// effect; the diagnostic drawing switches are kept at 0 and do nothing.
struct Settings {
    /// Steps per second; the time step is its inverse (0 when not positive).
    float hz;
    int velocityIterations;
    int positionIterations;
    /// Particle sub-steps per world step.
    int particleIterations;
    /// Draw flags: fixtures, particles, joints.
    int drawShapes;
    int drawParticles;
    int drawJoints;
    int drawAABBs;
    int drawContactPoints;
    int drawContactNormals;
    int drawContactImpulse;
    int drawFrictionImpulse;
    int drawCOMs;
    int drawStats;
    int drawProfile;
    /// World switches applied before every step.
    int enableWarmStarting;
    int enableContinuous;
    int enableSubStepping;
    int enableSleep;
    int pause;
    int singleStep;
    /// The particle system's strict contact check.
    int strictContacts;
    /// Milliseconds the last world step took; written by each step, hence mutable in the
    /// constant instance.
    mutable float lastStepTime;
};

/// The settings every liquid scene steps with: 60 Hz, 8 velocity and 3 position
/// iterations, particle iterations for gravity 10, radius 0.04 and 1/60 s, shapes and
/// particles drawn.
extern const Settings settings;

}  // namespace zelframe
