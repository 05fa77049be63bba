// Text labels: a sprite whose texture is rasterised text.
#include "engine/text/Label.h"

#include <vector>

#include "engine/scene/Texture2D.h"
#include "engine/text/TextRaster.h"

namespace engine {

Label* Label::create(const std::string& text, float fontSize) {
    auto* label = new Label();
    label->init();
    label->initWithText(text, fontSize);  // without a font, still a node that shows nothing
    label->autorelease();
    return label;
}

bool Label::initWithText(const std::string& newText, float newFontSize) {
    text = newText;
    fontSize = newFontSize;
    return renderText();
}

void Label::setString(const std::string& newText) {
    if (newText == text) {
        return;
    }
    text = newText;
    renderText();
}

bool Label::renderText() {
    TextBitmap bitmap;
    if (!TextRaster::getInstance().render(text, fontSize, &bitmap)) {
        setTexture(nullptr);
        setContentSize(Size{0.0f, 0.0f});
        return false;
    }
    if (bitmap.width == 0) {
        setTexture(nullptr);
        setContentSize(Size{0.0f, 0.0f});
        return true;
    }
    std::vector<unsigned char> rgba(bitmap.coverage.size() * 4, 255);
    for (size_t i = 0; i < bitmap.coverage.size(); ++i) {
        rgba[i * 4 + 3] = bitmap.coverage[i];
    }
    Texture2D* picture = Texture2D::createWithRgba(rgba.data(), bitmap.width, bitmap.height);
    setTexture(picture);  // null (no GL context) leaves the label without a picture
    if (picture == nullptr) {
        setContentSize(Size{static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)});
    }
    return true;
}

}  // namespace engine
