// The shatter sprite: its life cycle, fall, drawing, and the action that drops its pieces.
#include "OpenGlEffect/ensBreakNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/core/Log.h"
#include "engine/gl/DrawPrimitives.h"
#include "engine/gl/GlError.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ProgramCache.h"
#include "engine/gl/ShaderSources.h"
#include "engine/gl/VertexArrays.h"
#include "engine/scene/Texture2D.h"

namespace ens {

namespace {

// The outer ring of cells reaches past the picture; those parts stay invisible. Outside the
// picture the sample is multiplied by exactly 0, inside by exactly 1: the same fragments as a
// branch around the sample gives, at a good part less cost on a software rasteriser.
const char* const kFragmentMain = R"(
void main() {
    vec2 inside = step(vec2(0.0), v_texCoord) * step(v_texCoord, vec2(1.0));
    gl_FragColor = (v_color * texture2D(u_texture0, v_texCoord)) * (inside.x * inside.y);
}
)";

// onDraw() saves, enables and restores these three attributes around its drawing. drawBuffers()
// sets a pointer for each of them, so the two must stay in step.
constexpr GLuint kAttribs[3] = {engine::kVertexAttribPosition, engine::kVertexAttribColor,
                                engine::kVertexAttribTexCoord};

// Clearing the pointer makes a second call harmless: initMesh() releases whatever an earlier call
// left, and the destructor may run on a sprite that never got any mesh objects.
template <typename T>
void releaseAndClear(T*& object) {
    if (object != nullptr) {
        object->release();
        object = nullptr;
    }
}

// Takes the reference that releaseAndClear() later gives back. The object must not be null.
template <typename T>
T* retained(T* object) {
    object->retain();
    return object;
}

// Whether blending leaves the frame as it was wherever the fragment is (0, 0, 0, 0): any
// source factor times 0 is 0, and these destination factors are 1 for a zero source.
bool zeroSourceKeepsFrame(const engine::BlendFunc& blend) {
    // With GL_ONE_MINUS_SRC_ALPHA and a source alpha of 0 the result is 0 + (1 - 0) * frame, the
    // frame itself. A factor such as GL_ZERO would wipe it, so a factor not listed here counts as
    // changing the frame.
    return blend.dst == GL_ONE || blend.dst == GL_ONE_MINUS_SRC_ALPHA ||
           blend.dst == GL_ONE_MINUS_SRC_COLOR;
}

// Points the three attributes at one buffer set and draws its indices, if any.
void drawBuffers(const CindexVBO& buffers, GLenum mode) {
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the moment of the call,
    // so each bind has to come right before its pointer. The strides are those of tightly packed
    // floats: 2 * 4 = 8 bytes, and 4 * 4 = 16 for a colour.
    glBindBuffer(GL_ARRAY_BUFFER, buffers.getPositionBuffer());
    glVertexAttribPointer(engine::kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.getTexCoordBuffer());
    glVertexAttribPointer(engine::kVertexAttribTexCoord, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.getColorBuffer());
    glVertexAttribPointer(engine::kVertexAttribColor, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    if (buffers.getIndexCount() == 0) {
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.getIndexBuffer());
    // With an element buffer bound, the last argument is an offset into it, so null means from the
    // first index.
    glDrawElements(mode, buffers.getIndexCount(), GL_UNSIGNED_SHORT, nullptr);
    engine::Renderer::getInstance().addDrawnBatches(1);
    engine::Renderer::getInstance().addDrawnVertices(
        static_cast<uint64_t>(buffers.getPositionFloatCount() / 2));
}

// Relies on Cv2 being two packed floats: a list of n elements is read as 2 * n floats, and the
// callers pass that count along.
const float* floats(const std::vector<Cv2>& list) {
    return reinterpret_cast<const float*>(list.data());
}

const float* floats(const std::vector<Cv4>& list) {
    return reinterpret_cast<const float*>(list.data());
}

}  // namespace

CbreakSprite* CbreakSprite::create() {
    auto* sprite = new (std::nothrow) CbreakSprite();
    if (sprite == nullptr) {
        return nullptr;
    }
    if (!sprite->init()) {
        // Not yet autoreleased at this point, so the sprite is deleted directly.
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

CbreakSprite::CbreakSprite() = default;

CbreakSprite::~CbreakSprite() {
    releaseMeshObjects();
}

bool CbreakSprite::init(const std::string& fileName, const std::string& caller) {
    // The texture's own log line just before says why.
    engine::Texture2D* picture = engine::Texture2D::createWithFile(fileName, caller);
    if (picture == nullptr) {
        engine::log("%sCbreakSprite: init: no picture in \"%s\"; the sprite stays as it was",
                    caller.c_str(), fileName.c_str());
        return false;
    }
    return initWithTexture(picture);
}

bool CbreakSprite::initWithTexture(engine::Texture2D* picture) {
    if (picture == nullptr) {
        engine::log("CbreakSprite: initWithTexture: no texture; the sprite stays as it was");
        return false;
    }
    // The base class goes first: when it refuses the picture, the mesh objects of an earlier
    // picture are still in place.
    if (!engine::Sprite::initWithTexture(picture)) {
        return false;
    }
    initMesh();
    return true;
}

void CbreakSprite::releaseMeshObjects() {
    releaseAndClear(program);
    releaseAndClear(mesh);
    releaseAndClear(meshWire);
    releaseAndClear(meshBuffers);
    releaseAndClear(wireBuffers);
}

void CbreakSprite::initMesh() {
    releaseMeshObjects();
    mesh = retained(Cmesh::create());
    meshWire = retained(CmeshWire::create());
    meshBuffers = retained(CindexVBO::create());
    wireBuffers = retained(CindexVBO::create());
    CGLProgramWithUnifos* made = CGLProgramWithUnifos::create();
    const std::string vertex = engine::texturedVertexSource(engine::GlProgram::kUniformMVPMatrix);
    const std::string fragment = engine::texturedFragmentSource(kFragmentMain);
    // When the shaders do not build, program stays null and onDraw() draws nothing, while the mesh
    // objects exist all the same.
    if (made->build(vertex.c_str(), fragment.c_str())) {
        program = retained(made);
    }
    ENGINE_CHECK_GL_ERROR();
}

// Empties the contents but keeps the mesh objects, the buffers and the program, so that doCrack()
// can fill them again. It leaves state alone: both callers set that themselves.
void CbreakSprite::clear() {
    points.clear();
    quads.clear();
    pieces.clear();
    if (mesh != nullptr) {
        mesh->clear();
    }
    if (meshWire != nullptr) {
        meshWire->clear();
    }
    wireHidden = false;
    // What the buffers still hold belongs to the pieces just dropped: never draw it again.
    if (meshBuffers != nullptr) {
        meshBuffers->clear();
    }
    if (wireBuffers != nullptr) {
        wireBuffers->clear();
    }
    quadRows = 0;
    quadColumns = 0;
    gridRows = 0;
    gridColumns = 0;
}

void CbreakSprite::reSet() {
    state = 0;
    stopAllActions();
    clear();
}

// Only the colours are overwritten and uploaded. The wire's positions go on following the pieces,
// and the flag holds until clear() empties the wire. One piece has 6 wire vertices, so it sends 6
// * 4 = 24 floats.
void CbreakSprite::hideMeshWire() {
    if (meshWire == nullptr) {
        return;
    }
    std::fill(meshWire->colors.begin(), meshWire->colors.end(), Cv4{0.0f, 0.0f, 0.0f, 0.0f});
    wireBuffers->submitColor(floats(meshWire->colors),
                             static_cast<int>(meshWire->colors.size()) * 4, GL_STATIC_DRAW);
    wireHidden = true;
}

// Works in two passes, because a delay depends on the smallest and largest key of the whole set:
// first a key per piece from its area and some chance, then each key's place in that range becomes
// the delay.
void CbreakSprite::generateDelayTimeForTris(float minDelay, float maxDelay) {
    if (pieces.empty()) {
        return;
    }
    std::vector<float> keys;
    keys.reserve(pieces.size());
    for (const Ctri& tri : pieces) {
        // The cross product of two edges is twice the triangle's area. Edges (0, -10) and (10,
        // -10) give 0 * -10 - (-10 * 10) = 100, an area of 50.
        const Cv2 u = tri.pos[1] - tri.pos[0];
        const Cv2 v = tri.pos[2] - tri.pos[0];
        const float area = std::fabs(u.x * v.y - u.y * v.x) / 2.0f;
        const auto r = static_cast<float>(std::rand() / 2147483647.0);
        const auto a = static_cast<double>(area);
        // Varies the area by up to a sixth either way, so that pieces of equal size do not all
        // drop at once: an area of 50 ends up between about 41.7 and 58.3.
        const double sized = a + (static_cast<double>(r) - 0.5) * a / 3.0;
        // The power keeps the order of the sizes but spreads the large ones further apart: four
        // times the area gives eight times the key.
        keys.push_back(std::pow(static_cast<float>(sized), 1.5f));
    }
    const auto [lowest, highest] = std::minmax_element(keys.begin(), keys.end());
    const float kmin = *lowest;
    const float range = *highest - kmin;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Keys 100, 250 and 400 with delays from 0 to 2 give 0, 2 * 150 / 300 = 1, and 2. A single
        // piece, or equal keys, has a range of 0 and must not reach the division.
        pieces[i].delay =
            range > 0.0f ? minDelay + (maxDelay - minDelay) * (keys[i] - kmin) / range : minDelay;
    }
}

void CbreakSprite::updateBreakAction(float time, float dt, float acceleration) {
    bool moved = false;
    bool faded = false;
    for (Ctri& tri : pieces) {
        // Strictly less: at time 0 even a piece with a delay of 0 still hangs in place.
        if (!(tri.delay < time)) {
            continue;
        }
        // The speed changes before the position does. From rest, with steps of 0.1 s and -600, a
        // piece moves by -6, then -12, then -18. The result therefore depends on the step size; y
        // points up, so a negative acceleration falls.
        tri.fallSpeed += dt * acceleration;
        for (Cv2& p : tri.pos) {
            const float before = p.y;
            p.y += dt * tri.fallSpeed;
            // Compares the stored floats rather than assuming motion: a step of 0 seconds, or one
            // too small to change y, causes no position upload.
            moved = moved || p.y != before;
        }
        // A fixed step per update, not per second: a piece is gone after seven updates.
        if (tri.color[0].x > 0.0f) {
            // The three corners fade together, so the first corner's red stands for the whole
            // piece. From 1.0 the seventh step leaves about -0.05, and the test above then stops
            // the fade.
            for (Cv4& c : tri.color) {
                c = {c.x - 0.15f, c.y - 0.15f, c.z - 0.15f, c.w - 0.15f};
            }
            faded = true;
        }
    }
    submitChanges(moved, faded);
}

void CbreakSprite::updateMeshAndSubmitChange() {
    submitChanges(true, true);
}

void CbreakSprite::submitChanges(bool moved, bool faded) {
    // The lists must hold exactly 3 mesh and 6 wire vertices per piece, since the loop below
    // writes by index without growing them. The wire is set up together with the mesh, so checking
    // one pointer covers both.
    if (mesh == nullptr || mesh->positions.size() != pieces.size() * 3 ||
        meshWire->positions.size() != pieces.size() * 6) {
        return;  // not cracked
    }
    if (!moved && !faded) {
        return;  // before the first piece falls, and after the fall when nothing moves
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Ctri& tri = pieces[i];
        for (size_t k = 0; k < 3; ++k) {
            mesh->positions[3 * i + k] = tri.pos[k];
            mesh->colors[3 * i + k] = tri.color[k];
        }
        for (size_t j = 0; j < 6; ++j) {
            // Must follow the same corner order as buildMeshAndWire(), whose line indices are not
            // uploaded again during the fall.
            meshWire->positions[6 * i + j] = tri.pos[kWireCorners[j]];
        }
    }
    if (moved) {
        meshBuffers->submitPosition(floats(mesh->positions),
                                    static_cast<int>(mesh->positions.size()) * 2, GL_STREAM_DRAW);
        wireBuffers->submitPosition(floats(meshWire->positions),
                                    static_cast<int>(meshWire->positions.size()) * 2,
                                    GL_STREAM_DRAW);
    }
    if (faded) {
        // The wire's colours are not sent here: they stay as shadeCracks() or hideMeshWire() left
        // them.
        meshBuffers->submitColor(floats(mesh->colors), static_cast<int>(mesh->colors.size()) * 4,
                                 GL_STATIC_DRAW);
    }
}

void CbreakSprite::draw(engine::Renderer& renderer, const engine::Mat4& transform, uint32_t flags) {
    if (state == 0) {
        // onDraw() puts the effect's program on the sprite, so the plain one is chosen again on
        // each whole draw. Without this a sprite made whole by reSet() would keep the effect's
        // program.
        setGlProgram(engine::ProgramCache::getInstance().getProgram(
            engine::ProgramCache::kPositionTextureColorNoMV));
        engine::Sprite::draw(renderer, transform, flags);
    } else {
        drawCommand.init(getGlobalZOrder());
        // The command runs later, when the renderer gets to it, so the transform is captured by
        // value. The command itself is a member because the renderer is handed its address.
        drawCommand.func = [this, transform, flags] { onDraw(transform, flags); };
        renderer.addCommand(&drawCommand);
    }
    if (isDrawDebug) {
        debugDrawCommand.init(getGlobalZOrder());
        debugDrawCommand.func = [this, transform, flags] { onDrawDebug(transform, flags); };
        renderer.addCommand(&debugDrawCommand);
    }
}

void CbreakSprite::onDraw(const engine::Mat4& transform, uint32_t /*flags*/) {
    // Without a program or a picture there is nothing to draw, as for a plain sprite.
    if (program == nullptr || meshBuffers == nullptr || texture == nullptr) {
        return;
    }
    engine::GlStateCache& cache = engine::GlStateCache::getInstance();
    cache.blendFunc(blendFunc.src, blendFunc.dst);
    setGlProgram(program);
    program->use();
    program->setUniformsForBuiltins(transform);
    if (engine::VertexArrays::isSupported()) {
        // Binds the default vertex array, so that the attribute changes below are not recorded in
        // some other array object.
        engine::VertexArrays::bind(0);
    }
    // Restored afterwards to what they were, which is what the state cache believes.
    GLint wasEnabled[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        glGetVertexAttribiv(kAttribs[i], GL_VERTEX_ATTRIB_ARRAY_ENABLED, &wasEnabled[i]);
        glEnableVertexAttribArray(kAttribs[i]);
    }
    cache.bindTexture2D(texture->getName());
    drawBuffers(*meshBuffers, GL_TRIANGLES);
    // Every fragment of a hidden wire is (0, 0, 0, 0); drawing it can only change the frame
    // when blending is off or turns a zero source into something.
    if (!wireHidden || !zeroSourceKeepsFrame(blendFunc)) {
        glLineWidth(1.0f);
        drawBuffers(*wireBuffers, GL_LINES);
    }
    cache.bindTexture2D(0);
    for (int i = 0; i < 3; ++i) {
        if (wasEnabled[i] != 0) {
            glEnableVertexAttribArray(kAttribs[i]);
        } else {
            glDisableVertexAttribArray(kAttribs[i]);
        }
    }
    // Engine drawing uses client-side arrays and expects no buffer bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ENGINE_CHECK_GL_ERROR();
}

void CbreakSprite::onDrawDebug(const engine::Mat4& transform, uint32_t /*flags*/) {
    for (const Ctri& tri : pieces) {
        engine::Vec2 corners[3];
        for (int k = 0; k < 3; ++k) {
            // The corners are transformed here on the CPU, so the lines follow the sprite and the
            // pieces' current, possibly fallen, positions.
            corners[k] = transform.transformPoint(engine::Vec2{tri.pos[k].x, tri.pos[k].y});
        }
        engine::DrawPrimitives::drawPoly(corners, 3, true, engine::Color4F{1.0f, 1.0f, 1.0f, 1.0f});
    }
}

namespace breakEffect {

CfallOffAction* CfallOffAction::create(float duration, float acceleration) {
    auto* action = new (std::nothrow) CfallOffAction();
    if (action == nullptr) {
        return nullptr;
    }
    if (!action->initWithDuration(duration, acceleration)) {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool CfallOffAction::initWithDuration(float seconds, float fallAcceleration) {
    if (!engine::ActionInterval::initWithDuration(seconds)) {
        return false;
    }
    acceleration = fallAcceleration;
    previousTime = 0.0f;
    currentTime = 0.0f;
    return true;
}

void CfallOffAction::startWithTarget(engine::Node* node) {
    if (auto* sprite = dynamic_cast<CbreakSprite*>(node)) {
        sprite->state = 2;
    }
    // The clock has to go back to 0 on each start. After a finished 2 second run, the first step
    // would otherwise be 0 - 2 = -2 seconds and throw the pieces upwards.
    previousTime = 0.0f;
    currentTime = 0.0f;
    engine::ActionInterval::startWithTarget(node);
}

// Turns progress into a step, because the pieces keep their own speed and position: with a
// duration of 2, going from t = 0.25 to 0.5 gives time 1.0 and dt 0.5. A target that is no
// CbreakSprite, or none at all, is left alone.
void CfallOffAction::update(float t) {
    auto* sprite = dynamic_cast<CbreakSprite*>(target);
    if (sprite == nullptr) {
        return;
    }
    const float time = t * getDuration();
    const float dt = time - currentTime;
    previousTime = currentTime;
    currentTime = time;
    sprite->updateBreakAction(time, dt, acceleration);
}

}  // namespace breakEffect

}  // namespace ens
