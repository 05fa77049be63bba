#pragma once

// The liquid node's script class LiquidParticle, a part of the NetEngine binding.

struct lua_State;

namespace zelframe::netbinding {

/// The script type name of the liquid node.
constexpr const char* kLiquidParticle = "LiquidParticle";
/// The engine's scene-graph base type, under its native name.
constexpr const char* kNodeBase = "engine::Node";

/// LiquidParticle, a scene-graph node (an engine.Node to scripts when the engine's bindings
/// are open). Runs inside the open global module, after both type names were declared.
void registerLiquidParticle(lua_State* L);

}  // namespace zelframe::netbinding
