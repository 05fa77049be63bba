#pragma once

struct lua_State;

namespace engine {

class ScriptEngine;

/// Replaces load, loadstring, loadfile, dofile and require's package.path loader in L with
/// functions that take the same arguments and give the same results and error texts, but
/// compile through ScriptEngine::loadScriptChunk (files read whole, seals opened). Run once
/// on a fresh state, after the standard libraries are open; `scripts` must outlive L.
void installChunkLoaders(lua_State* L, ScriptEngine& scripts);

}  // namespace engine
