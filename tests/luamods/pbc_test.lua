-- The protocol-buffer module, over descriptor sets that protoc built for this test.
local T = require "testlib"

local tests = {}

local function registered()
    local pb = require "protobuf"
    pb.register(read_protobuf_file_c("game.pb"))
    return pb
end

local full_player = {
    name = "Ayla", level = 12, color = "GREEN", pos = {x = -3, y = 4},
    items = {{name = "sword", count = 1}, {name = "potion", count = 5}},
    scores = {10, -20, 30}, online = true, ratio = 0.25, speed = 1.5, gold = 4000000000,
    xp = 2 ^ 40, uid = 2 ^ 53, delta = -17, big_delta = -2 ^ 45,
    token = "\1\2\3\4\5\6\7\8", stoken = "\255\255\255\255\255\255\255\255",
    avatar = "\0\255binary", palette = {"BLUE", "RED"}, motto = "go", tags = {"a", "b"},
    flags = 4294967295, offset = -5,
}

function tests.module_is_reachable_by_require_and_global()
    local pb = require "protobuf"
    T.eq(pb, protobuf, "global")
    T.eq(type(read_protobuf_file_c), "function")
    T.eq(read_protobuf_file_c("no-such-file.pb"), "", "missing file reads empty")
    T.truthy(#read_protobuf_file_c("game.pb") > 0, "found through the search paths")
    T.raises("zero byte", read_protobuf_file_c, "game.pb\0.txt")
end

function tests.round_trip_of_every_field_kind()
    local pb = registered()
    local bytes = pb.encode("zel.test.Player", full_player)
    T.eq(type(bytes), "string")
    local back = pb.decode("zel.test.Player", bytes)
    T.same(back, full_player, "player")
    T.same(pb.decode(".zel.test.Player", bytes), full_player, "leading dot")
    local tree = {label = "root", children = {{label = "a", children = {{label = "a1"}}}, {label = "b"}}}
    T.same(pb.decode("zel.test.Node", pb.encode("zel.test.Node", tree)), tree, "nested repeated")
end

function tests.absent_fields_read_as_defaults()
    local pb = registered()
    local p = pb.decode("zel.test.Player", "")
    T.same(p, {}, "nothing present")
    local defaults = {name = "", level = 7, color = "RED", online = false, ratio = 0.5,
                      speed = 0, gold = 0, xp = 0, motto = "hi", avatar = "",
                      token = "\0\0\0\0\0\0\0\0", flags = 0}
    for field, value in pairs(defaults) do T.eq(p[field], value, field) end
    T.same(p.items, {}, "repeated reads empty")
    T.eq(p.pos.x, 0, "nested message reads its defaults")
    local item = pb.decode("zel.test.Player", pb.encode("zel.test.Player", {items = {{name = "x"}}})).items[1]
    T.eq(item.count, 1, "declared default inside a repeated message")
    T.eq(p.nosuch, nil, "a key that is no field reads as nil")
    T.eq(p[1], nil, "so does a number key")
    local s = pb.decode("zel.test3.Status", "")
    T.eq(s.mode, "MODE_IDLE", "proto3 enum default is its first value")
    T.eq(s.hp, 0)
    T.eq(s.note, "")
end

function tests.default_attaches_defaults_to_a_table()
    local pb = registered()
    local t = {level = 3}
    T.eq(pb.default("zel.test.Player", t), t)
    T.eq(t.level, 3)
    T.eq(t.motto, "hi")
    T.eq(pb.default("zel.test.Item").count, 1, "a new table when none is given")
    T.raises("unknown type 'zel.test.Nope'", pb.default, "zel.test.Nope", {})
    local decoded = pb.decode("zel.test.Player", pb.encode("zel.test.Player", full_player))
    T.eq(pb.extract(decoded), decoded, "extract walks eagerly decoded tables")
end

function tests.encode_rejects_what_does_not_fit()
    local pb = registered()
    local ok, err = pcall(pb.encode, "zel.test.Player", {name = "a", nosuch = 1})
    T.eq(ok, false)
    T.eq(err, "nosuch", "the unknown key is the message")
    local cases = {
        {{level = "high"}, "field 'level': number expected, got string"},
        {{online = 1}, "field 'online': boolean expected"},
        {{color = 9}, "field 'color': 9 is not a value of zel.test.Color"},
        {{color = 1.5}, "field 'color': 1.5 is not a value of zel.test.Color"},
        {{color = true}, "field 'color': enum name or number expected"},
        {{color = "PURPLE"}, "'PURPLE' is not a value of zel.test.Color"},
        {{items = "x"}, "field 'items': table expected"},
        {{pos = 5}, "field 'pos': table expected"},
        {{token = "short"}, "field 'token': 8-byte string expected"},
        {{name = {}}, "field 'name': string expected"},
        {{[1] = 2}, "a field name must be a string"},
        {{items = {{name = "a", bad = 1}}}, "bad"},
    }
    for _, case in ipairs(cases) do T.raises(case[2], pb.encode, "zel.test.Player", case[1]) end
    T.raises("unknown type 'zel.test.Nope'", pb.encode, "zel.test.Nope", {})
    local loop = {label = "loop"}
    loop.children = {loop}
    T.raises("nesting too deep", pb.encode, "zel.test.Node", loop)
    T.eq(pb.decode("zel.test.Item", pb.encode("zel.test.Item", {count = 2})).count, 2,
         "required fields are not checked")
end

function tests.enums_by_name()
    local pb = registered()
    T.eq(pb.enum_id("zel.test.Color", "GREEN"), 2)
    T.eq(pb.enum_id(".zel.test.Color", "BLUE"), 3)
    T.eq(select("#", pb.enum_id("zel.test.Color", "PURPLE")), 0)
    T.eq(select("#", pb.enum_id("zel.test.Nope", "RED")), 0)
    -- proto3 keeps unknown numbers: they decode to nil, and are dropped from arrays.
    local s = pb.decode("zel.test3.Status", "\8\5\16\9\26\3\1\7\0")
    T.eq(rawget(s, "mode"), nil, "unknown enum number")
    T.eq(s.hp, 9)
    T.same(s.history, {"MODE_RUN", "MODE_IDLE"})
end

function tests.proto3_strings_carry_any_bytes()
    local pb = registered()
    -- GBK text and stray bytes in a proto3 string decode as they were encoded.
    for _, note in ipairs({"\214\208\206\196", "\0\144", "plain"}) do
        local bytes = pb.encode("zel.test3.Status", {note = note, hp = 1})
        local s = assert(pb.decode("zel.test3.Status", bytes))
        T.eq(s.note, note)
        T.eq(pb.decode("zel.test3.Status", "\34\2\0\144").note, "\0\144", "wire form")
    end
end

function tests.check_and_lasterror()
    local pb = registered()
    T.eq(pb.check("zel.test.Player"), true)
    T.eq(pb.check("zel.test.Player", "level"), true)
    T.eq(pb.check("zel.test.Player", "nope"), false)
    T.eq(pb.check("zel.test.Nope"), false)
    local ok, message = pb.decode("zel.test.Nope", "")
    T.eq(ok, false)
    T.truthy(message:find("unknown type", 1, true), message)
    T.eq(pb.lasterror(), message)
end

function tests.register_handles_order_duplicates_and_failures()
    local pb = require "protobuf"
    pb.register_file(TEST_BINARY_DIR .. "/game.pb")
    pb.register(read_protobuf_file_c("game.pb")) -- already registered files are skipped
    T.eq(pb.check("zel.test.Vec2"), true)

    T.raises("register fail", pb.register, "\10\3abc") -- a file entry that does not parse
    T.truthy(#pb.lasterror() > 0, "lasterror after garbage")
    T.eq(pb.check("zel.test.Player"), true, "earlier types stay")
end

-- A set without game.proto's import cannot be resolved in a fresh state.
function tests.missing_dependency_fails_with_reason()
    local pb = require "protobuf"
    T.raises("register fail", pb.register, read_protobuf_file_c("game_alone.pb"))
    T.truthy(pb.lasterror():find("missing dependency common.proto", 1, true), pb.lasterror())
    T.eq(pb.check("zel.test.Player"), false, "nothing half-registered")
    T.raises("register fail", pb.register_file, TEST_BINARY_DIR .. "/none.pb")
    T.truthy(pb.lasterror():find("cannot read", 1, true), pb.lasterror())
    T.raises("register fail", pb.register, "not a descriptor set at all \255\255")
end

-- Every prefix of a valid message and random bytes: a table, or false and a message.
function tests.truncated_and_random_bytes_never_crash()
    local pb = registered()
    local bytes = pb.encode("zel.test.Player", full_player)
    local failures = 0
    for n = 0, #bytes - 1 do
        local result, message = pb.decode("zel.test.Player", bytes:sub(1, n))
        if result == false then
            failures = failures + 1
            T.eq(type(message), "string", "prefix " .. n)
        else
            T.eq(type(result), "table", "prefix " .. n)
        end
    end
    T.truthy(failures > 0, "some prefixes cut a field in half")
    local random = T.random_bytes(99)
    for round = 1, 300 do
        for _, type_name in ipairs({"zel.test.Player", "zel.test.Node", "zel.test3.Status"}) do
            local result, message = pb.decode(type_name, random(round % 64))
            T.truthy(result == false and type(message) == "string" or type(result) == "table",
                     type_name .. " round " .. round)
        end
    end
end

return tests
