#pragma once

#include "engine/scene/Node.h"

namespace engine {

/// The root of what is drawn: a node as large as the window (design units).
class Scene : public Node {
public:
    /// A new autoreleased scene sized to the main loop's window size.
    static Scene* create();

    /// Takes the main loop's window size as content size.
    bool init() override;
};

}  // namespace engine
