#pragma once

#include "engine/Export.h"

struct lua_State;

/// Registers the global class table `HelperFunc` (tolua++ type "HelperFunc") with its static
/// functions, called with the colon on the table:
///   getFileData(name) -> the whole file found through the file-search service, or nil;
///   getFileDataFromZip(archive, entry [, encryptedOnly]) -> the entry's bytes or nil
///     (see HelperFunc.h);
///   uncompressDir(archive, targetDir) -> boolean (see HelperFunc.h).
/// Wrong arguments raise "#ferror in function '<name>'." through tolua++. Returns 1, leaving
/// the stack as it was.
extern "C" ZEL_EXPORT int luaopen_HelperFunc_luabinding(lua_State* L);
