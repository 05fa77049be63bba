-- Voice chat through SdkManager: join a channel, meet another player, hear them speak, leave.
local log = require "demo.log"
local services = require "demo.services"

local cjson = require "cjson"

local M = {}

local APP_ID = "zel-demo-app"  -- the voice app id is a run-time setting of the scripts
local ROOM = "zel-demo-room"
local ME = 1001
local FRIEND = 4242

local sdk
local left = false

local function leave(why)
    if left then
        return
    end
    left = true
    log.say("voice", "leaving (%s): %s", why, tostring(sdk:callfunc(1403)))
end

-- The voice events this demo takes, by name: each is logged, then handled here.
local on = {}

function on.agora_join_channel_success()
    -- Desktop only: the simulated voice engine plays the other player.
    if VoiceSimulation then
        VoiceSimulation.addRemoteUser(FRIEND)
        VoiceSimulation.setRemoteSpeaking(FRIEND, 180)
        VoiceSimulation.tickVolumeIndication()
    end
end

function on.agora_audio_volume_indication(event)
    for _, speaker in ipairs(event.speakers) do
        if speaker.uid == FRIEND then
            leave("heard player " .. FRIEND)
        end
    end
end

-- Only logged.
local function nothing() end
on.agora_user_joined = nothing
on.agora_leave_channel = nothing
on.agora_error = nothing

-- Voice events share TYPE_RESULT with the account service: take ours, pass the rest on.
local function onResult(text)
    local ok, event = pcall(cjson.decode, text)
    local name = ok and type(event) == "table" and event.name
    if type(name) ~= "string" or name:sub(1, 6) ~= "agora_" then
        services.onResult(text)
        return
    end
    local handle = on[name]
    if handle then
        log.say("voice", "event %s", text)
        handle(event)
    end
end

function M.start()
    sdk = SdkManager:getInstance()
    sdk:registerScriptHandler(onResult, SdkManager.TYPE_RESULT)
    log.say("voice", "enabled before app id: %s", tostring(sdk:callfunc(1401)))
    sdk:callfunc(1412, APP_ID)
    log.say("voice", "enabled: %s", tostring(sdk:callfunc(1401)))
    log.say("voice", "volume indications: %s", tostring(sdk:callfunc(1407, 250, 3, false)))
    log.say("voice", "join %s as %d: %s", ROOM, ME, tostring(sdk:callfunc(1402, "", ROOM, ME)))
    -- Without anyone to hear (no simulated player), leave after a second and a half anyway.
    local waited = 0
    local id
    id = engine.Scheduler:schedule(function(dt)
        waited = waited + dt
        if left or waited >= 1.5 then
            engine.Scheduler:unschedule(id)
            leave("time is up")
        end
    end, 0)
end

return M
