#pragma once

struct lua_State;

namespace zelframe {

/// Registers the engine's optional script modules that exist here, in launch order: the
/// network module, then the UI widget module `engine.ui` with `engine.ui.VideoView`.
void registerEngineModules(lua_State* L);

/// Enters the framework's extension modules in package.preload, in launch order:
/// "cjson" (lua-cjson's safe variant), "zlib", "pack", "lfs", "lsqlite3".
void registerExtensionModules(lua_State* L);

/// Registers the native script modules into the global table, in launch order (when `_G`
/// is a table; the stack is left as it was).
void registerNativeModules(lua_State* L);

/// Adds the script search paths the entry script's full path implies: its directory, then
/// that directory's parent (backslashes read as slashes; nothing without a separator).
void addEntryScriptSearchPaths(const char* fullPath);

}  // namespace zelframe
