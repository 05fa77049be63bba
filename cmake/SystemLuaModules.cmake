# Debian's Lua 5.1 C modules, linked into the process so the launch can enter them in
# package.preload. They reference the Lua API without linking a Lua library, so their
# lua_* symbols resolve to LuaJIT, the process's one Lua runtime.
set(_zel_lua_modules cjson zlib filesystem socket mime lpeg)
add_library(zel_system_lua_modules INTERFACE)
foreach(module ${_zel_lua_modules})
    find_library(ZEL_LUA_${module}_LIBRARY NAMES lua5.1-${module} REQUIRED)
    target_link_libraries(zel_system_lua_modules INTERFACE "${ZEL_LUA_${module}_LIBRARY}")
endforeach()
