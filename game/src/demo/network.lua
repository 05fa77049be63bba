-- The game server through CNetEngine: connect, a few pings, one protocol-buffer message
-- echoed back, a burst of small packets sent in one frame (false where the send buffer pushes
-- back) and echoed, then a clean stop. Also the text tools: Chinese to GBK and back.
local log = require "demo.log"
local packet = require "demo.packet"

local M = {}

local PING, PONG, GREETING, BURST = 1000, 1001, 3001, 3002
local PINGS = 3
local BURST_SIZE = 3000

local function showTextTools()
    local text = "中文"
    local gbk = Utf8ToGb2312:convert(text)
    log.say("text", "'%s' in UTF-8 is %s, in GBK %s", text, packet.hex(text), packet.hex(gbk))
    log.say("text", "GBK back to UTF-8: '%s'", Gb2312ToUtf8:convert(gbk))
    log.say("text", "sealed with the string cipher: %d bytes", #Tools:encrypt(text))
end

-- The FileDescriptorSet built from proto/demo.proto ships in res/.
local function greetingCodec()
    local pb = require "protobuf"
    local descriptors = read_protobuf_file_c("demo.pb")
    if #descriptors == 0 then
        log.say("net", "no demo.pb among the resources")
        return nil
    end
    pb.register(descriptors)
    return pb
end

function M.start(whenDone)
    showTextTools()
    local address = os.getenv("ZEL_GAME_SERVER")
    local host, port = (address or ""):match("^(.+):(%d+)$")
    if not host then
        log.say("net", "no game server given; skipping the connection")
        whenDone()
        return
    end

    local net = CNetEngine:create()
    local pb = greetingCodec()
    local pongs = 0
    local burstAccepted, burstEchoed, burstFrame = 0, 0, 0
    local finished = false
    local function finish()
        if not finished then
            finished = true
            net:unregisterScriptHandler(CNetEngine.TYPE_ONCLOSE)
            net:Stop()
            log.say("net", "stopped; connected: %s", tostring(net:isConnected()))
            whenDone()
        end
    end
    local function send(kind, payload)
        local bytes = packet.make(kind, payload, pongs)
        return net:Send(bytes, #bytes)
    end
    local function sendGreeting()
        if not pb then
            finish()
            return
        end
        local body = pb.encode("zel.demo.Greeting",
                               { player = "demo", turn = pongs, items = { "sword", "中文" } })
        log.say("net", "greeting as protocol buffer: %d bytes, sent: %s", #body,
                tostring(send(GREETING, body)))
    end

    net:registerScriptHandler(function(ok)
        if ok ~= 1 then
            log.say("net", "could not connect to %s", address)
            finish()
            return
        end
        log.say("net", "connected to %s", address)
        send(PING, "ping 1")
    end, CNetEngine.TYPE_ONCONNECT)
    net:registerScriptHandler(function()
        log.say("net", "connection closed")
        finish()
    end, CNetEngine.TYPE_ONCLOSE)
    net:registerScriptHandler(function(bytes, len)
        local kind = packet.header(bytes)
        if kind == PONG then
            pongs = pongs + 1
            log.say("net", "pong %d: '%s' (%d bytes)", pongs, bytes:sub(13, len), len)
            if pongs < PINGS then
                send(PING, "ping " .. (pongs + 1))
            else
                sendGreeting()
            end
        elseif kind == GREETING then
            local message = pb.decode("zel.demo.Greeting", bytes:sub(13, len))
            log.say("net", "greeting echoed: player=%s turn=%d items=%s", message.player,
                    message.turn, table.concat(message.items, ","))
            for i = 1, BURST_SIZE do
                if send(BURST, string.format("%020d", i)) then
                    burstAccepted = burstAccepted + 1
                end
            end
            burstFrame = engine.MainLoop:getInstance():getFrameCount()
            log.say("net", "burst: %d of %d small packets accepted in one frame", burstAccepted,
                    BURST_SIZE)
            if burstAccepted == 0 then
                finish()
            end
        elseif kind == BURST then
            burstEchoed = burstEchoed + 1
            if burstEchoed == burstAccepted then
                log.say("net", "burst: all %d echoed, the last %d frame(s) later", burstEchoed,
                        engine.MainLoop:getInstance():getFrameCount() - burstFrame)
                finish()
            end
        else
            log.say("net", "packet of type %d (%d bytes)", kind, len)
        end
    end, CNetEngine.TYPE_ONMESSAGE)

    local sock = net:Start(host, tonumber(port), 5)
    log.say("net", "connecting to %s: %s", address, sock > 0 and "started" or "failed")
    if sock <= 0 then
        finish()
    end
end

return M
