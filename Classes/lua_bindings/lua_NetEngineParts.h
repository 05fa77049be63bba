#pragma once

// Where the liquid binding found the NetEngine binding's names until it moves.
#include "net/lua/lua_NetEngineParts.h"
