// A node that shows a texture as one quad.
#include "engine/scene/Sprite.h"

#include <GLES2/gl2.h>

#include <cstddef>

#include "engine/gl/GlError.h"
#include "engine/gl/GlStateCache.h"
#include "engine/gl/ProgramCache.h"
#include "engine/scene/Texture2D.h"

namespace engine {

// Draws a texture as a four-vertex strip in two steps. During the visit, draw() transforms the
// corners on the CPU, stores them in quad and queues quadCommand; when the renderer runs that
// command, drawQuad() makes the GL calls. The renderer gets a pointer to a member and the callback
// captures this, so the sprite must stay alive until the queue has been rendered. In the create
// functions a failed init deletes the sprite, and a successful one hands it to autorelease.
Sprite* Sprite::create() {
    auto* sprite = new Sprite();
    if (!sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::create(const std::string& file, const std::string& caller) {
    auto* sprite = new Sprite();
    if (!sprite->initWithFile(file, caller)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    auto* sprite = new Sprite();
    if (!sprite->initWithTexture(texture)) {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite::Sprite() : blendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA} {}

Sprite::~Sprite() {
    if (texture != nullptr) {
        texture->release();
    }
}

bool Sprite::init() {
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

bool Sprite::initWithFile(const std::string& file, const std::string& caller) {
    // A file that cannot be loaded gives a null texture here, which initWithTexture() turns into
    // false.
    return initWithTexture(Texture2D::createWithFile(file, caller));
}

bool Sprite::initWithTexture(Texture2D* picture) {
    if (!init() || picture == nullptr) {
        return false;
    }
    setTexture(picture);
    return true;
}

void Sprite::setTexture(Texture2D* newTexture) {
    // Retain comes before release: if the same texture is set again and the sprite holds its last
    // reference, the opposite order would destroy it.
    if (newTexture != nullptr) {
        newTexture->retain();
    }
    if (texture != nullptr) {
        texture->release();
    }
    texture = newTexture;
    // A null texture leaves the content size as it was.
    if (texture != nullptr) {
        setContentSize(texture->getContentSize());
    }
}

void Sprite::draw(Renderer& renderer, const Mat4& transform, uint32_t /*flags*/) {
    if (texture == nullptr || getOpacity() == 0) {
        return;
    }
    const Size size = getContentSize();
    // Corners in strip order: bottom-left, bottom-right, top-left, top-right.
    const Vec2 corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    // The picture's top row is at v = 0 while node space has y pointing up, so the bottom corners
    // take v = 1 and the top corners v = 0.
    const float texCoords[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        // With a transform that only shifts by (150, 75), a 100 by 50 sprite gets corners from
        // (150, 75) to (250, 125).
        const Vec2 p = transform.transformPoint(corners[i]);
        quad[i] = Vertex{p.x,
                         p.y,
                         0.0f,
                         color.r,
                         color.g,
                         color.b,
                         getOpacity(),
                         texCoords[i][0],
                         texCoords[i][1]};
    }
    // There is one command and one quad per sprite, so a second draw() before the queue is
    // rendered overwrites the vertices of the first.
    quadCommand.init(getGlobalZOrder());
    quadCommand.func = [this] { drawQuad(); };
    renderer.addCommand(&quadCommand);
}

void Sprite::drawQuad() {
    GlProgram* program = getGlProgram();
    if (program == nullptr) {
        program = ProgramCache::getInstance().getProgram(ProgramCache::kPositionTextureColorNoMV);
        if (program == nullptr) {
            return;
        }
    }
    GlStateCache& cache = GlStateCache::getInstance();
    program->use();
    // The vertices are already in world space.
    program->setUniformsForBuiltins(Mat4::identity());
    cache.blendFunc(blendFunc.src, blendFunc.dst);
    cache.bindTexture2D(texture->getName());
    cache.enableVertexAttribs(kVertexAttribFlagPosColorTex);
    // The pointers below are addresses in client memory. With a buffer still bound, GL would read
    // them as offsets into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* base = reinterpret_cast<const unsigned char*>(quad);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glVertexAttribPointer(kVertexAttribPosition, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(Vertex, x));
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0 and 51 as 0.2.
    glVertexAttribPointer(kVertexAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(Vertex, r));
    glVertexAttribPointer(kVertexAttribTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(Vertex, u));
    // The strip forms triangles from vertices 0, 1, 2 and 1, 2, 3, which share the diagonal from
    // bottom-right to top-left.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    Renderer::getInstance().addDrawnBatches(1);
    Renderer::getInstance().addDrawnVertices(4);
    ENGINE_CHECK_GL_ERROR();
}

}  // namespace engine
