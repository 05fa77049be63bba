// The liquid particle node: its scene, the script operations and the per-frame step-and-draw.
#include "liquidfun/LiquidParticle.h"

#include <GLES2/gl2.h>

#include "engine/core/Log.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/MatrixStack.h"
#include "liquidfun/Faucet.h"
#include "liquidfun/LiquidCenterEntries.h"
#include "liquidfun/Settings.h"

namespace zelframe {

// Hosts one scene built from the entry table, passes faucet operations on to it and advances it
// from the render queue. The constructor builds the scene of row 0, so create checks for a world
// before it runs init. A draw call just queues a command; physics and GL work happen when that
// command runs onDraw.
LiquidParticle* LiquidParticle::create() {
    auto* node = new LiquidParticle();
    if (node->world == nullptr || !node->init()) {
        node->release();
        return nullptr;
    }
    node->retain();
    node->autorelease();
    return node;
}

LiquidParticle::LiquidParticle() {
    initWithEntryID(0);
}

LiquidParticle::~LiquidParticle() = default;

bool LiquidParticle::initWithEntryID(int id) {
    // Checked before the table is read; a refused id leaves the current entry and scene as they
    // were.
    if (id < 0 || id >= g_totalEntries) {
        return false;
    }
    entryId = id;
    entry = &g_LiquidCenterEntries[id];
    world.reset(entry->createFcn());
    // The zoom must not be zero. For example, 0.5 metres per unit gives a ratio of 2, so a point 3
    // m out is drawn at 6 units.
    world->GetDrawer().drawRatio = 1.0f / world->GetDefaultViewZoom();
    return true;
}

Faucet* LiquidParticle::getFaucet() const {
    // The cast of a null scene is null too, so one check in the callers covers both a missing
    // scene and one of another type.
    return dynamic_cast<Faucet*>(world.get());
}

void LiquidParticle::createFaucet(int width, int height, int centerX, int centerY, int rate) {
    if (Faucet* faucet = getFaucet()) {
        faucet->AddFaucet(width, height, centerX, centerY, rate);
    }
}

void LiquidParticle::setStepLockForIndex(int index, bool on) {
    Faucet* faucet = getFaucet();
    // Indices count from 1 while emitters count from 0: with two faucets, 1 and 2 pass and reach
    // emitters 0 and 1.
    if (faucet == nullptr || index < 1 || index > faucet->GetFaucetCount()) {
        return;
    }
    if (FaucetEmitter* emitter = faucet->GetEmitter(index - 1)) {
        emitter->stepLock = on;
    }
}

int LiquidParticle::getParticleCntsByIndex(int index) {
    Faucet* faucet = getFaucet();
    if (faucet == nullptr || index < 1 || index > faucet->GetFaucetCount()) {
        return 0;
    }
    // A step fills keys 0 .. n - 1 of its n faucets, so an index within the map's size is
    // always a key; one added since reads 0.
    const std::map<int32_t, int32_t>& counts = faucet->GetReportedCounts();
    const auto found = counts.find(index - 1);
    return found == counts.end() ? 0 : found->second;
}

void LiquidParticle::draw(engine::Renderer& renderer, const engine::Mat4& transform,
                          uint32_t flags) {
    customCommand.init(getGlobalZOrder());
    // The transform is captured by value because the command can run after this call's reference
    // has ended.
    customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
    renderer.addCommand(&customCommand);
}

void LiquidParticle::onDraw(const engine::Mat4& transform, uint32_t /*flags*/) {
    if (world == nullptr) {
        return;
    }
    engine::MatrixStack& stack = engine::MatrixStack::getInstance();
    stack.push(engine::MatrixKind::ModelView);
    stack.load(engine::MatrixKind::ModelView, transform);
    engine::GlStateCache::getInstance().enableVertexAttribs(engine::kVertexAttribFlagPosition);

    // Stepping comes first because it sets the draw flags and moves the particles that the next
    // call draws.
    world->Step(&settings, false);
    world->DrawDebugData();
    if (outlineVisible) {
        world->DrawOutline();
    }

    // GL keeps an error until it is read, so one reported here may stem from an earlier call
    // outside this node.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        engine::log("OpenGL error 0x%04X in %s %s %d\n", error, __FILE__, __func__, __LINE__);
    }
    stack.pop(engine::MatrixKind::ModelView);
}

}  // namespace zelframe
