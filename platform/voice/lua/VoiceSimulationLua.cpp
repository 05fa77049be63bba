// The desktop-only script table VoiceSimulation, the remote side of a voice chat.
#include "voice/lua/VoiceSimulationLua.h"

#include <lua.hpp>

#include <limits>

#include "voice/Simulation.h"

namespace {

// A whole number in [low, 4294967295]; false for anything else.
bool unsignedArg(lua_State* L, int index, double low, unsigned int* out) {
    // Asks for the real type, because lua_isnumber would also take a string such as "5". A missing
    // argument fails here too.
    if (lua_type(L, index) != LUA_TNUMBER) {
        return false;
    }
    const double value = lua_tonumber(L, index);
    constexpr double kMax = static_cast<double>(std::numeric_limits<unsigned int>::max());
    // The negated range test also turns NaN away. It must come before the cast, which is undefined
    // for a double out of range. The round trip then catches fractions: 2.5 becomes 2 and differs.
    if (!(value >= low && value <= kMax) ||
        value != static_cast<double>(static_cast<unsigned int>(value))) {
        return false;
    }
    *out = static_cast<unsigned int>(value);
    return true;
}

// The 1 tells Lua that one result is on the stack.
int answer(lua_State* L, bool taken) {
    lua_pushboolean(L, taken ? 1 : 0);
    return 1;
}

// Uid 0 is refused by the lower bound of 1, and a bad argument stops the && before the simulation
// is reached.
int addRemoteUser(lua_State* L) {
    unsigned int uid = 0;
    return answer(L,
                  unsignedArg(L, 1, 1.0, &uid) && voice::Simulation::latest().addRemoteUser(uid));
}

int removeRemoteUser(lua_State* L) {
    unsigned int uid = 0;
    return answer(
        L, unsignedArg(L, 1, 1.0, &uid) && voice::Simulation::latest().removeRemoteUser(uid));
}

// Volume may be 0, unlike the uid.
int setRemoteSpeaking(lua_State* L) {
    unsigned int uid = 0;
    unsigned int volume = 0;
    return answer(L, unsignedArg(L, 1, 1.0, &uid) && unsignedArg(L, 2, 0.0, &volume) &&
                         voice::Simulation::latest().setRemoteSpeaking(uid, volume));
}

int tickVolumeIndication(lua_State* L) {
    return answer(L, voice::Simulation::latest().tickVolumeIndication());
}

}  // namespace

void registerVoiceSimulation(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"addRemoteUser", addRemoteUser},
        {"removeRemoteUser", removeRemoteUser},
        {"setRemoteSpeaking", setRemoteSpeaking},
        {"tickVolumeIndication", tickVolumeIndication},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
        // The function sits on top of the table, hence index -2 below; setfield pops it, and
        // setglobal at the end pops the table.
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
    lua_setglobal(L, "VoiceSimulation");
}
