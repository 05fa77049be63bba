-- Scripts written for the original protocol-buffer module, from its documented API, run
-- unchanged: register, encode (also with a callback), decode (also with a length), check,
-- enum_id, default, extract, lasterror, and reading keys that are no fields.
local T = require "testlib"
local protobuf = require "protobuf"

local tests = {}

local function setup()
    protobuf.register_file(TEST_BINARY_DIR .. "/game.pb")
    return protobuf
end

function tests.register_forms_and_check()
    T.eq(protobuf.check("zel.test.Player"), false, "nothing registered yet")
    protobuf.register(read_protobuf_file_c("game.pb"))
    T.eq(protobuf.check("zel.test.Player"), true)
    T.eq(protobuf.check("zel.test.Nope"), false)
    T.raises("register fail", protobuf.register_file, TEST_BINARY_DIR .. "/missing.pb")
    T.truthy(#protobuf.lasterror() > 0, "lasterror says why")
end

function tests.unknown_keys_read_as_nil_as_in_a_plain_table()
    local pb = setup()
    local msg = pb.decode("zel.test.Player", pb.encode("zel.test.Player", {name = "n", level = 3}))
    T.eq(msg.extension, nil, "a field of a newer message type")
    T.eq(msg[1], nil, "a number key")
    T.eq(msg.__cname, nil, "a class-name probe")
    T.eq(msg[true], nil, "a boolean key")
    if msg.guild then error("an absent non-field must be falsy") end
    T.eq(msg.level, 3, "present field")
    T.eq(msg.motto, "hi", "absent field reads its default")
    T.eq(msg.pos.nosuch, nil, "nested defaults too")
    T.eq(pb.default("zel.test.Player").nosuch, nil, "default tables too")
end

function tests.enums_by_name_or_number()
    local pb = setup()
    for _, color in ipairs({"GREEN", 2, 2.0}) do
        local bytes = pb.encode("zel.test.Player", {name = "n", color = color, palette = {3, "RED"}})
        local back = pb.decode("zel.test.Player", bytes)
        T.eq(back.color, "GREEN", "decoding gives the name for " .. tostring(color))
        T.same(back.palette, {"BLUE", "RED"}, "repeated enums mix names and numbers")
    end
    T.eq(pb.enum_id("zel.test.Color", "BLUE"), 3)
    T.raises("7 is not a value of zel.test.Color", pb.encode, "zel.test.Player", {color = 7})
    local status = pb.decode("zel.test3.Status", pb.encode("zel.test3.Status", {mode = 1}))
    T.eq(status.mode, "MODE_RUN", "proto3 enum by number")
end

function tests.encode_with_a_callback()
    local pb = setup()
    local plain = pb.encode("zel.test.Vec2", {x = 1, y = -2})
    local seen
    local a, b = pb.encode("zel.test.Vec2", {x = 1, y = -2}, function(buffer, length, ...)
        seen = {buffer, length, select("#", ...), ...}
        return "done", length * 2
    end, "extra", nil)
    T.same(seen, {plain, #plain, 2, "extra"}, "callback gets the bytes, their length and the rest")
    T.eq(a, "done", "encode returns what the callback returns")
    T.eq(b, #plain * 2)
    T.eq(select("#", pb.encode("zel.test.Vec2", {}, function() end)), 0, "nothing when it returns nothing")
    T.raises("boom", pb.encode, "zel.test.Vec2", {}, function() error("boom") end)
    T.raises("function expected", pb.encode, "zel.test.Vec2", {}, 5)
    T.eq(pb.encode("zel.test.Vec2", {x = 1, y = -2}, nil), plain, "nil is no callback")
end

function tests.decode_with_a_length_and_failures()
    local pb = setup()
    local bytes = pb.encode("zel.test.Vec2", {x = 5})
    local padded = bytes .. "\255\255\255"
    T.eq(pb.decode("zel.test.Vec2", padded, #bytes).x, 5, "only the first length bytes")
    T.eq(pb.decode("zel.test.Vec2", padded, 0).x, 0, "zero bytes: all defaults")
    local ok, err = pb.decode("zel.test.Vec2", padded)
    T.eq(ok, false, "trailing garbage fails")
    T.eq(type(err), "string")
    T.eq(pb.decode("zel.test.Vec2", bytes, #bytes + 1), false, "length beyond the bytes")
    T.eq(pb.decode("zel.test.Nope", bytes), false, "unknown type")
    T.truthy(protobuf.lasterror():find("zel.test.Nope", 1, true), "lasterror names it")
end

-- The documentation is silent on a numeric string for a number field and on a number for a
-- bool field, so both are refused with a clear error rather than guessed at.
function tests.silent_cases_raise_clear_errors()
    local pb = setup()
    T.raises("field 'level': number expected, got string", pb.encode, "zel.test.Player", {level = "12"})
    T.raises("field 'online': boolean expected, got number", pb.encode, "zel.test.Player", {online = 1})
end

function tests.extract_default_and_nesting()
    local pb = setup()
    local player = {name = "a", items = {{name = "sword", count = 2}}, pos = {x = 1, y = 2},
                    avatar = "\0\1\255", scores = {1, 2, 3}}
    local back = pb.extract(pb.decode("zel.test.Player", pb.encode("zel.test.Player", player)))
    T.same(back, player, "repeated fields are arrays, nested messages tables, bytes strings")
    local d = pb.default("zel.test.Player")
    T.eq(d.level, 7, "declared default")
    T.eq(d.online, false)
    T.same(d.items, {}, "repeated: empty table")
end

function tests.pattern_mode_says_it_is_not_supported()
    local pb = setup()
    T.raises("protobuf.pack: the pattern mode is not supported", pb.pack, "zel.test.Vec2 x y", 1, 2)
    T.raises("protobuf.unpack: the pattern mode is not supported", pb.unpack, "zel.test.Vec2 x y", "")
end

return tests
