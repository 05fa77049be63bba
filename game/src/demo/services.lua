-- The phone's services through SdkManager: an account round trip, push and the map.
local log = require "demo.log"

local cjson = require "cjson"

local M = {}

-- Results may carry tokens: show what happened, never the secret itself.
local function describe(text)
    local ok, result = pcall(cjson.decode, text)
    if not ok or type(result) ~= "table" then
        return "(unreadable result)"
    end
    local parts = {}
    for _, key in ipairs({"method", "code", "account", "latitude", "longitude"}) do
        if result[key] ~= nil then
            parts[#parts + 1] = key .. "=" .. tostring(result[key])
        end
    end
    if result.token then
        parts[#parts + 1] = "token=(" .. #tostring(result.token) .. " characters)"
    end
    return table.concat(parts, " ")
end

-- The account service's result texts (other demos sharing TYPE_RESULT pass theirs on here).
function M.onResult(text)
    log.say("account", "result %s", describe(text))
end

function M.start()
    local sdk = SdkManager:getInstance()
    sdk:registerScriptHandler(M.onResult, SdkManager.TYPE_RESULT)
    sdk:registerScriptHandler(function(text) log.say("map", "result %s", describe(text)) end,
                              SdkManager.TYPE_AMAP_RESULT)
    -- The desktop account service answers on its own thread; results arrive on later frames.
    log.say("account", "register: %s", tostring((sdk:invoke("register", '["demo","demo-pass"]'))))
    log.say("account", "login: %s", tostring((sdk:invoke("login", '["demo","demo-pass"]'))))
    log.say("push", "client id %s", tostring(sdk:callfunc(1106)))
    log.say("map", "my location %s", tostring(sdk:callfunc(1305)))
    sdk:callfunc(1301)
end

return M
