#pragma once

// The binding helpers under their former names, for the liquid binding until it moves.

#include "engine/lua/ClassBinding.h"

namespace zelframe::toluaargs {

using engine::lua::guarded;
using engine::lua::toInt;

}  // namespace zelframe::toluaargs
