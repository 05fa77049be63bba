#include "EngineLuaFixture.h"
