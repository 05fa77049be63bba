-- Scripts written for the original Lua modules run as they are, and hostile inputs are refused.
local log = require "demo.log"

local M = {}

local function showProtobuf()
    local pb = require "protobuf"
    local descriptors = read_protobuf_file_c("demo.pb")
    if #descriptors == 0 then return end
    pb.register(descriptors)
    local length = pb.encode("zel.demo.Greeting", {player = "demo", turn = 3},
                             function(bytes, n) return n end)
    local greeting = pb.decode("zel.demo.Greeting", pb.encode("zel.demo.Greeting", {player = "demo"}))
    log.say("compat", "protobuf: encoded through a callback (%d bytes); unknown key reads %s",
            length, tostring(greeting.nickname))
    -- Decode, change, send: an absent repeated field takes what is added to it.
    table.insert(greeting.items, "lantern")
    local again = pb.decode("zel.demo.Greeting", pb.encode("zel.demo.Greeting", greeting))
    local packed = pb.pack("zel.demo.Greeting player turn", "demo", 4)
    local player, turn = pb.unpack("zel.demo.Greeting player turn", packed)
    local set = pb.decode("google.protobuf.FileDescriptorSet", descriptors)
    log.say("compat", "protobuf: %s kept after an edit; pattern mode gives %s, %d; the descriptor set lists %d file(s)",
            tostring(again.items[1]), player, turn, #set.file)
end

local function showSqlite()
    local sqlite3 = require "lsqlite3"
    local db = sqlite3.open_memory()
    db:exec("CREATE TABLE s(v INTEGER); INSERT INTO s VALUES(2); INSERT INTO s VALUES(5)")
    db:create_aggregate("product", 1, function(ctx, v)
        ctx:set_aggregate_data((ctx:get_aggregate_data() or 1) * v)
    end, function(ctx) ctx:result_number(ctx:get_aggregate_data() or 1) end)
    for product in db:urows("SELECT product(v) FROM s") do
        log.say("compat", "lsqlite3 %s: an aggregate written in Lua gives %d", sqlite3.lversion(), product)
    end
    db:close()
end

local function showRefusals()
    require "pack"
    local ok = pcall(string.pack, "p", string.rep("x", 300))
    log.say("compat", "pack refuses 300 bytes behind a one-byte length: %s", tostring(not ok))
    local deep = string.rep("[", 9500) .. string.rep("]", 9500)
    log.say("compat", "invoke with 9500 nested arrays: %s",
            tostring((SdkManager:getInstance():invoke("login", deep))))
end

function M.show()
    showProtobuf()
    showSqlite()
    showRefusals()
end

return M
