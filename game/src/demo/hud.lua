-- Status on screen: labels for the connection, the score and voice events, and a score that
-- taps raise (a replayed tap with `--input`).
local log = require "demo.log"

local M = {}

local labels = {}
local score = 0

local function show(name, fmt, ...)
    if labels[name] then
        labels[name]:setString(string.format(fmt, ...))
    end
end

-- What each tag of the log lines shows, taken from the lines themselves.
local shown = {
    net = function(line) show("net", "网络 net: %s", line:sub(1, 48)) end,
    voice = function(line) show("voice", "语音 voice: %s", line:match("\"name\":\"([%w_]+)\"") or line:sub(1, 40)) end,
}

function M.start()
    local loop = engine.MainLoop:getInstance()
    local scene = loop:getRunningScene()
    if not scene then
        log.say("hud", "no running scene; no labels")
        return
    end
    local w, h = loop:getWinSize()
    local rows = {{"net", "网络 net: not connected", {120, 200, 255}},
                  {"score", "得分 score: 0", {255, 220, 80}},
                  {"voice", "语音 voice: quiet", {160, 255, 160}}}
    for i, row in ipairs(rows) do
        local label = engine.Label:create(row[2], 22)
        label:setAnchorPoint(0, 0.5)
        label:setPosition(16, h - 24 - (i - 1) * 30)
        label:setColor(row[3][1], row[3][2], row[3][3])
        scene:addChild(label, 50)
        labels[row[1]] = label
    end

    -- Every line the demo logs under a watched tag also updates its label.
    local say = log.say
    log.say = function(tag, fmt, ...)
        say(tag, fmt, ...)
        if shown[tag] then
            shown[tag](string.format(fmt, ...))
        end
    end

    engine.Touch:addListener(function(phase, id, x, y)
        if phase == "ended" then
            score = score + 10
            show("score", "得分 score: %d (tap at %d, %d)", score, x, y)
            log.say("hud", "tap %d at (%d, %d): score %d", id, x, y, score)
        end
    end)
    log.say("hud", "labels on a %dx%d window; taps raise the score", w, h)
end

return M
