#pragma once

#include <memory>

#include "liquidfun/GLESDebugDraw.h"
#include "liquidfun/Settings.h"
#include "particles/ParticleWorld.h"

namespace zelframe {

/// A particle-physics scene: one world with gravity (0, -10), one particle system (density
/// 1.2, gravity scale 1), a ground body and a GL drawer. Scenes are made by the factories of
/// g_LiquidCenterEntries; each owns its world. GL thread only.
class LiquidCenter : public b2ContactListener {
public:
    LiquidCenter();
    ~LiquidCenter() override;

    LiquidCenter(const LiquidCenter&) = delete;
    LiquidCenter& operator=(const LiquidCenter&) = delete;

    // Contacts between the scene's bodies (all static here) have no effect.
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    /// One world step of 1/hz seconds with the draw flags and world switches of `settings`;
    /// the flag is not used. Writes settings->lastStepTime.
    virtual void Step(const Settings* settings, bool unused);
    // Input hooks of the scenes; the node never calls them.
    virtual void Keyboard(unsigned char key);
    virtual void KeyboardUp(unsigned char key);
    virtual void MouseDown(const b2Vec2& p);
    virtual void MouseUp(const b2Vec2& p);
    virtual void MouseMove(const b2Vec2& p);
    virtual void JointDestroyed(b2Joint* joint);
    virtual void ParticleGroupDestroyed(particles::ParticleGroup* group);
    /// World metres per node unit; the drawer scales by its inverse.
    virtual float GetDefaultViewZoom() const;
    /// Returns 1; the faucet scene's counters are read from the scene itself.
    virtual int getParticleCntsByIndex(int index);

    /// The scene's world.
    particles::ParticleWorld* GetWorld() { return world.get(); }
    /// The scene's particle system.
    particles::ParticleSystem* GetParticleSystem() { return particleSystem; }
    /// The drawer registered with the world.
    GLESDebugDraw& GetDrawer() { return debugDraw; }
    /// Draws the world (fixtures and particles, as the last step's flags say).
    void DrawDebugData();
    /// Draws the outlines of the scene's invisible parts, for placing it by eye; the generic
    /// scene has none.
    virtual void DrawOutline();

protected:
    // Tells nothing to anyone: the scene keeps no pointers into joints or fixtures.
    class DestructionListener : public b2DestructionListener {
    public:
        void SayGoodbye(b2Joint* joint) override;
        void SayGoodbye(b2Fixture* fixture) override;
    };

    std::unique_ptr<particles::ParticleWorld> world;
    b2Body* groundBody = nullptr;
    DestructionListener destructionListener;
    GLESDebugDraw debugDraw;
    particles::ParticleSystem* particleSystem = nullptr;
};

}  // namespace zelframe
