#pragma once

#include <string>

#include "engine/gl/Renderer.h"
#include "engine/gl/Types.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

/// A node that shows a texture as one quad, centred on its position by default.
/// Drawn with the node's program, or the built-in position-texture-colour program without
/// model-view (vertices are sent in world space).
class Sprite : public Node {
public:
    /// A new autoreleased sprite without a picture.
    static Sprite* create();
    /// A new autoreleased sprite showing the PNG `file` (found through the file-search
    /// service); null (logged, after `caller`: the asking script's "file:line: ") when it
    /// cannot be loaded.
    static Sprite* create(const std::string& file, const std::string& caller = std::string());
    /// A new autoreleased sprite showing `texture`; null when it is null.
    static Sprite* createWithTexture(Texture2D* texture);

    Sprite();
    ~Sprite() override;

    /// Anchor at the centre, no texture.
    bool init() override;
    /// Loads `file` and shows it; false (logged after `caller`) when it cannot be loaded.
    virtual bool initWithFile(const std::string& file, const std::string& caller = std::string());
    /// Shows `picture` at its full size; false when it is null.
    virtual bool initWithTexture(Texture2D* picture);

    /// Replaces the texture (retained); the content size follows it.
    void setTexture(Texture2D* newTexture);
    /// The texture, or null.
    Texture2D* getTexture() const { return texture; }
    /// The blend function used when drawing.
    void setBlendFunc(const BlendFunc& blend) { blendFunc = blend; }
    /// The blend function used when drawing (straight alpha by default).
    const BlendFunc& getBlendFunc() const { return blendFunc; }
    /// Tint multiplied with the texture.
    void setColor(const Color3B& tint) { color = tint; }
    /// Tint multiplied with the texture.
    const Color3B& getColor() const { return color; }

    /// Queues the textured quad at the node's global Z.
    void draw(Renderer& renderer, const Mat4& transform, uint32_t flags) override;

protected:
    /// One vertex of the quad, as the built-in program reads it.
    struct Vertex {
        float x, y, z;
        unsigned char r, g, b, a;
        float u, v;
    };

    /// Draws the quad now (called from the queued command).
    void drawQuad();

    Texture2D* texture = nullptr;
    BlendFunc blendFunc;
    Color3B color;
    Vertex quad[4] = {};
    CustomCommand quadCommand;
};

}  // namespace engine
