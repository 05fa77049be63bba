#pragma once

#include <memory>

#include "engine/gl/Renderer.h"
#include "engine/scene/Node.h"

namespace zelframe {

class Faucet;
class LiquidCenter;
struct LiquidCenterEntry;

/// A node that shows water pouring from faucets and counts what reaches the drain under each.
/// Its scene steps once per frame in which the node is drawn (a fixed 1/60 s of physics,
/// emission for the frame's real delta) and stands still while it is not. GL thread only.
class LiquidParticle : public engine::Node {
public:
    /// A node with the faucet scene, autoreleased and holding one extra reference (it stays
    /// alive after removal from its parent until released); null if no scene could be built.
    static LiquidParticle* create();

    LiquidParticle();
    ~LiquidParticle() override;

    /// Builds the scene of row `id` of g_LiquidCenterEntries. Only row 0 exists: any other id
    /// is refused (false, no scene).
    bool initWithEntryID(int id);

    /// Adds a faucet (hundredths of a metre; rate 0 or less means 240). Does nothing without
    /// a scene.
    void createFaucet(int width, int height, int centerX, int centerY, int rate);
    /// Switches the emitter of faucet `index` (1-based) on or off; other indices are ignored.
    void setStepLockForIndex(int index, bool on);
    /// Drain count of faucet `index` (1-based) as of the last step; 0 out of range.
    int getParticleCntsByIndex(int index);

    /// Whether each frame also outlines the invisible parts: every pipe, the line its water
    /// starts on, every drain and the kill field (off at creation).
    void setOutlineVisible(bool on) { outlineVisible = on; }
    bool isOutlineVisible() const { return outlineVisible; }

    /// Queues the step-and-draw routine with this frame's transform.
    void draw(engine::Renderer& renderer, const engine::Mat4& transform, uint32_t flags) override;

    /// The scene, or null.
    LiquidCenter* getWorld() const { return world.get(); }
    /// The scene as a faucet scene, or null.
    Faucet* getFaucet() const;

private:
    // Steps the scene and draws it under `transform`.
    void onDraw(const engine::Mat4& transform, uint32_t flags);

    int entryId = 0;
    const LiquidCenterEntry* entry = nullptr;
    std::unique_ptr<LiquidCenter> world;
    engine::CustomCommand customCommand;
    bool outlineVisible = false;
};

}  // namespace zelframe
