#pragma once

struct lua_State;

/// Desktop stand-in only: registers the global table `VoiceSimulation`, which plays the remote
/// side of the most recent voice engine, so a game run on the desktop can see other players.
/// Functions (each returns whether the engine took it; false for bad arguments):
///   addRemoteUser(uid), removeRemoteUser(uid), setRemoteSpeaking(uid, volume),
///   tickVolumeIndication() (one volume indication now, besides the periodic ones).
/// Leaves the stack as it found it.
void registerVoiceSimulation(lua_State* L);
