#pragma once

#include <string>

#include "engine/scene/Sprite.h"

namespace engine {

/// A sprite showing a line (or lines) of UTF-8 text, rasterised with the engine's fonts into
/// a texture of white text on clear pixels; the sprite's colour tints it. The content size
/// is the text's size in design units (one unit per texture pixel); anchor at the centre.
class Label : public Sprite {
public:
    /// A new autoreleased label; `fontSize` in design units (clamped to 1..512).
    static Label* create(const std::string& text, float fontSize);

    /// Shows `newText` at `newFontSize`; false when no font could be opened (the label
    /// stays empty).
    bool initWithText(const std::string& newText, float newFontSize);
    /// Replaces the text; the texture is made again only when the text changed.
    void setString(const std::string& newText);
    /// The text shown.
    const std::string& getString() const { return text; }
    /// The font size given at creation.
    float getFontSize() const { return fontSize; }

private:
    bool renderText();

    std::string text;
    float fontSize = 0.0f;
};

}  // namespace engine
