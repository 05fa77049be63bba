#pragma once

struct lua_State;

/// Registers the module "ens" in the engine's binding style: ens.CfallOffAction (script type
/// "ens.breakEffectCfallOffAction", based on engine.ActionInterval), then ens.CbreakSprite
/// ("ens.CbreakSprite", based on engine.Sprite), and records both in the two type registries.
int register_all_opengl_effect(lua_State* L);
