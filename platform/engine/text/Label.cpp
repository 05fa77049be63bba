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

bool Label::initWithText(const std::string& text, float fontSize) {
    text_ = text;
    fontSize_ = fontSize;
    return renderText();
}

void Label::setString(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    renderText();
}

bool Label::renderText() {
    TextBitmap bitmap;
    if (!TextRaster::getInstance().render(text_, fontSize_, &bitmap)) {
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
    Texture2D* texture = Texture2D::createWithRgba(rgba.data(), bitmap.width, bitmap.height);
    setTexture(texture);  // null (no GL context) leaves the label without a picture
    if (texture == nullptr) {
        setContentSize(Size{static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)});
    }
    return true;
}

}  // namespace engine
