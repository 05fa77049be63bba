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

function tests.descriptor_types_are_built_in()
    T.eq(protobuf.check("google.protobuf.FileDescriptorSet"), true, "before any register")
    local set = protobuf.decode("google.protobuf.FileDescriptorSet", read_protobuf_file_c("game.pb"))
    T.eq(type(set), "table", "a descriptor set decodes")
    local messages = {}
    for _, file in ipairs(set.file) do
        for _, message in ipairs(file.message_type) do
            messages[#messages + 1] = file.package .. "." .. message.name
        end
    end
    table.sort(messages)
    T.same(messages, {"zel.test.Item", "zel.test.Node", "zel.test.Player", "zel.test.Vec2",
                      "zel.test3.Status"})
    T.eq(protobuf.check("zel.test.Player"), false, "decoding registered nothing")
    T.eq(protobuf.enum_id("google.protobuf.FieldDescriptorProto.Type", "TYPE_INT32"), 5)
    -- A set that lists descriptor.proto itself (protoc --include_imports) still registers.
    local with_it = protobuf.encode("google.protobuf.FileDescriptorSet", {file = {
        {name = "google/protobuf/descriptor.proto", package = "google.protobuf"},
        {name = "uses.proto", package = "zel.uses", dependency = {"google/protobuf/descriptor.proto"},
         message_type = {{name = "Holder", field = {{name = "set", number = 1,
             label = "LABEL_OPTIONAL", type = "TYPE_MESSAGE",
             type_name = ".google.protobuf.FileDescriptorSet"}}}}},
    }})
    protobuf.register(with_it)
    T.eq(protobuf.check("zel.uses.Holder", "set"), true)
end

-- Descriptor sets as the module's .proto parser writes them: built as tables, encoded with
-- the built-in types, "extensions 10 to max" ending at -1.
function tests.open_ended_extension_ranges_register()
    local function file(name, range, nested_range)
        return {name = name .. ".proto", package = "zel." .. name, syntax = "proto2", message_type = {{
            name = "Extendable",
            field = {{name = "id", number = 1, label = "LABEL_OPTIONAL", type = "TYPE_INT32"}},
            extension_range = {range},
            nested_type = {{name = "Inner", extension_range = {nested_range}}},
        }}}
    end
    local cases = {
        {"to_max", {start = 10, ["end"] = -1}, {start = 5, ["end"] = -1}, true},
        {"bounded", {start = 10, ["end"] = 20}, {start = 5, ["end"] = 6}, true},
        {"backwards", {start = 10, ["end"] = -2}, {start = 5, ["end"] = 6}, false},
    }
    for _, case in ipairs(cases) do
        local set = protobuf.encode("google.protobuf.FileDescriptorSet", {file = {file(case[1], case[2], case[3])}})
        local ok = pcall(protobuf.register, set)
        T.eq(ok, case[4], case[1] .. ": " .. protobuf.lasterror())
        T.eq(protobuf.check("zel." .. case[1] .. ".Extendable.Inner"), case[4], case[1])
    end
    local back = protobuf.decode("zel.to_max.Extendable", protobuf.encode("zel.to_max.Extendable", {id = 4}))
    T.eq(back.id, 4, "the registered type works")
end

function tests.pattern_mode_packs_and_unpacks_the_named_fields()
    local pb = setup()
    local bytes = pb.pack("zel.test.Vec2 x y", 3, -4)
    T.eq(bytes, pb.encode("zel.test.Vec2", {x = 3, y = -4}), "the same bytes as encode")
    T.same({pb.unpack("zel.test.Vec2 x y", bytes)}, {3, -4})
    T.same({pb.unpack("zel.test.Vec2 y x y", bytes)}, {-4, 3, -4}, "in the pattern's order")
    T.same({pb.unpack("zel.test.Vec2 x", bytes .. "\8\9", #bytes)}, {3}, "with a length")
    T.eq(select("#", pb.unpack("zel.test.Vec2", bytes)), 0, "no fields: no values")
    T.eq(pb.pack("zel.test.Vec2"), "", "no fields: no bytes")
    T.eq(pb.pack("zel.test.Vec2 x y", 3), pb.encode("zel.test.Vec2", {x = 3}), "nil leaves a field out")
    T.eq(pb.pack(" zel.test.Vec2   x\ty ", 3, -4), bytes, "any blanks between names")

    -- Nested messages travel as encoded strings, repeated fields as tables.
    local pos = pb.pack("zel.test.Vec2 x y", 1, 2)
    local items = {pb.pack("zel.test.Item name count", "sword", 2), pb.pack("zel.test.Item name", "key")}
    local player = pb.pack("zel.test.Player name pos items scores color palette", "Ayla", pos, items,
                           {5, 6}, "GREEN", {3, "RED"})
    local d = pb.decode("zel.test.Player", player)
    T.same(pb.extract(d), {name = "Ayla", pos = {x = 1, y = 2}, items = {{name = "sword", count = 2}, {name = "key"}},
                           scores = {5, 6}, color = "GREEN", palette = {"BLUE", "RED"}})
    local name, p, its, scores, level, absent_pos, motto =
        pb.unpack("zel.test.Player name pos items scores level flags motto", player)
    T.eq(name, "Ayla")
    T.eq(p, pos, "a nested message as its bytes")
    T.same(its, items, "repeated messages as a table of their bytes")
    T.same(scores, {5, 6})
    T.eq(level, 7, "an absent field gives its default")
    T.eq(absent_pos, 0)
    T.eq(motto, "hi")
    T.same({pb.unpack("zel.test.Player pos items", "")}, {"", {}}, "absent message: no bytes")
end

function tests.pattern_mode_errors_read_as_the_other_calls()
    local pb = setup()
    T.raises("unknown type 'zel.test.Nope'", pb.pack, "zel.test.Nope x", 1)
    T.raises("field 'x': number expected, got string", pb.pack, "zel.test.Vec2 x", "1")
    T.raises("field 'scores': table expected, got number", pb.pack, "zel.test.Player scores", 1)
    T.raises("field 'pos': string expected, got table", pb.pack, "zel.test.Player pos", {x = 1})
    T.raises("field 'pos': bad bytes for zel.test.Vec2", pb.pack, "zel.test.Player pos", "\255")
    -- the bare field name, as encode reports an unknown key (the module adds no position)
    local ok, err = pcall(pb.pack, "zel.test.Vec2 x nosuch", 1, 2)
    T.eq(ok, false, "pack of an unknown field")
    T.eq(err, "nosuch", "its error")
    T.raises("bad argument #1", pb.pack, {})
    T.raises("bad argument #1", pb.pack, "")
    local huge = "zel.test.Vec2" .. string.rep(" x", 200000)
    T.raises("too many fields", pb.pack, huge)
    T.raises("too many fields", pb.unpack, huge, "")
    local cases = {
        {{"zel.test.Nope x", ""}, "unknown type 'zel.test.Nope'"},
        {{"zel.test.Vec2 x", "\255"}, "decode fail: bad bytes for zel.test.Vec2"},
        {{"zel.test.Vec2 x", "", 1}, "decode fail: length out of range for zel.test.Vec2"},
        {{"zel.test.Vec2 x nosuch", ""}, "nosuch"},
    }
    for _, case in ipairs(cases) do
        local ok, message = pb.unpack(unpack(case[1]))
        T.eq(ok, false, case[2])
        T.eq(message, case[2])
        T.eq(pb.lasterror(), case[2], "lasterror")
    end
end

function tests.edits_to_absent_fields_of_a_decoded_message_are_kept()
    local pb = setup()
    local bytes = pb.encode("zel.test.Player", {name = "a"})
    local d = pb.decode("zel.test.Player", bytes)
    T.eq(d.items, d.items, "an absent repeated field is one table")
    T.eq(pb.encode("zel.test.Player", d), bytes, "reading it changes no byte")
    table.insert(d.items, {name = "sword"})
    d.scores[#d.scores + 1] = 9
    d.pos.x = 9
    T.eq(d.pos.x, 9, "an absent message keeps its first write")
    d.pos.y = 2
    local back = pb.decode("zel.test.Player", pb.encode("zel.test.Player", d))
    T.same(pb.extract(back), {name = "a", items = {{name = "sword"}}, scores = {9}, pos = {x = 9, y = 2}})

    -- Reading alone adds nothing, however deep; a write stores the whole path.
    local tree = pb.decode("zel.test.Node", "")
    local _ = tree.children, pb.decode("zel.test.Player", "").pos.x
    local p = pb.decode("zel.test.Player", "")
    local held = p.pos
    T.eq(p.pos, held, "the same absent message each time")
    T.eq(held.x, 0)
    T.eq(rawget(p, "pos"), nil, "not stored by reading")
    T.eq(getmetatable(held), getmetatable(pb.decode("zel.test.Vec2", "")), "it shows the type's metatable")
    T.raises("protected metatable", setmetatable, held, {})
    T.eq(pb.encode("zel.test.Player", p), "", "nothing encoded")
    held.y = 5
    T.eq(rawget(p, "pos"), held, "stored by the first write")
    T.eq(pb.decode("zel.test.Player", pb.encode("zel.test.Player", p)).pos.y, 5)
    p.pos = nil
    T.eq(p.pos.y, 0, "removed: the defaults again")

    local status = pb.decode("zel.test3.Status", "")
    table.insert(status.history, "MODE_RUN")
    T.same(pb.decode("zel.test3.Status", pb.encode("zel.test3.Status", status)).history, {"MODE_RUN"}, "proto3")

    -- Absent messages inside absent messages: a write stores the whole path, and so does
    -- reading a repeated field there (table.insert writes past any metatable), while what
    -- is only read still encodes to nothing.
    local function field(name, number, kind, type_name, label)
        return {name = name, number = number, label = label or "LABEL_OPTIONAL", type = kind, type_name = type_name}
    end
    pb.register(pb.encode("google.protobuf.FileDescriptorSet", {file = {{name = "chain.proto",
        package = "zel.chain", message_type = {
            {name = "Outer", field = {field("mid", 1, "TYPE_MESSAGE", ".zel.chain.Mid"), field("n", 2, "TYPE_INT32")}},
            {name = "Mid", field = {field("leaf", 1, "TYPE_MESSAGE", ".zel.chain.Leaf"),
                                    field("list", 2, "TYPE_INT32", nil, "LABEL_REPEATED")}},
            {name = "Leaf", field = {field("v", 1, "TYPE_INT32")}},
        }}}}))
    local function round(t) return pb.extract(pb.decode("zel.chain.Outer", pb.encode("zel.chain.Outer", t))) end
    local o = pb.decode("zel.chain.Outer", "")
    T.eq(o.mid.leaf.v, 0)
    local _ = o.mid.list
    T.eq(pb.encode("zel.chain.Outer", o), "", "read only: nothing encoded")
    o.mid.leaf.v = 3
    T.same(round(o), {mid = {leaf = {v = 3}}})
    o = pb.decode("zel.chain.Outer", "")
    table.insert(o.mid.list, 8)
    T.same(round(o), {mid = {list = {8}}}, "an insert into a repeated field of an absent message")
    o = pb.decode("zel.chain.Outer", "")
    local _ = o.mid.list
    T.eq(pb.encode("zel.chain.Outer", o), "", "its empty repeated field alone encodes nothing")
    for _, fresh in ipairs({false, true}) do
        if fresh then o = pb.decode("zel.chain.Outer", "") end
        local leaf = o.mid.leaf
        o.mid = {leaf = {v = 1}}
        leaf.v = 2
        T.eq(o.mid.leaf.v, 1, "a write to a message replaced meanwhile does not overwrite the new one")
        o.mid = nil
        T.eq(o.mid.leaf.v, 0, "once removed, the defaults again, not the replaced one")
    end

    local owner = pb.default("zel.test.Player")
    T.same(owner.items, {}, "default tables store their repeated fields too")
    owner.items[1] = {name = "x"}
    T.eq(#pb.decode("zel.test.Player", pb.encode("zel.test.Player", owner)).items, 1)
end

return tests
