-- The cases every charset converter class shares: construction and who frees the object,
-- the static convert, and the argument rules. `suite` gives the class table, its type name
-- and a table of { input, expected output } conversions.
local M = {}

local function collect()
    collectgarbage("collect")
    collectgarbage("collect")
end

function M.tests(suite)
    local C, name = suite.class, suite.name
    local tests = {}

    function tests.convert_gives_the_converted_text()
        for _, case in ipairs(suite.conversions) do
            T.eq(C:convert(case[1]), case[2], "convert " .. case[1])
        end
        T.eq(C:convert(123), "123", "a number is taken as its text")
        T.eq(C:convert("ab\0cd"), "ab", "the text ends at its first zero byte")
    end

    function tests.new_stays_until_delete()
        collect()
        local before = live_converters()
        local object = C:new(suite.conversions[1][1])
        T.eq(tolua.type(object), name, "type")
        T.eq(live_converters(), before + 1, "made")
        local weak = setmetatable({ object }, { __mode = "v" })
        local pointer = converter_pointer(object)
        object = nil
        collect()
        T.eq(weak[1], nil, "the userdata is gone")
        T.eq(live_converters(), before + 1, "the object is not")
        free_converter(name, pointer)
        T.eq(live_converters(), before, "freed by hand")
    end

    function tests.delete_frees_at_once_and_only_once()
        collect()
        local before = live_converters()
        local object = C:new("text")
        object:delete()
        T.eq(live_converters(), before, "freed")
        raises_invalid_self("delete", function() object:delete() end)
        -- A new object may be born at the freed address; it is its own object.
        local next_one = C:new("other")
        T.truthy(next_one ~= object, "a new userdata")
        next_one:delete()
        T.eq(live_converters(), before, "freed too")
    end

    function tests.new_local_and_the_table_call_are_collected()
        for _, make in ipairs({ function() return C:new_local("text") end,
                                function() return C("text") end }) do
            collect()
            local before = live_converters()
            local object = make()
            T.eq(tolua.type(object), name, "type")
            T.eq(live_converters(), before + 1, "made")
            object = nil
            collect()
            T.eq(live_converters(), before, "collected")
        end
    end

    function tests.delete_of_a_collected_object_cancels_its_collection()
        collect()
        local before = live_converters()
        local object = C("text")
        object:delete()
        T.eq(live_converters(), before, "freed by delete")
        object = nil
        collect()
        T.eq(live_converters(), before, "not freed twice")
    end

    function tests.objects_give_scripts_no_text()
        local object = C:new_local("text")
        T.eq(rawget(getmetatable(object), "text"), nil, "no text field")
        T.eq(object.text, nil, "no text through the class")
    end

    function tests.wrong_arguments_raise_the_fixed_texts()
        local object = C:new_local("x")
        local cases = {
            { "new", function() return C:new() end, "argument #1 is '[no object]'; 'string' expected." },
            { "new", function() return C:new(nil) end, "'string' expected." },
            { "new", function() return C:new("a", "b") end, "'[no object]' expected." },
            { "new", function() return C.new("a") end, "" },
            { "new_local", function() return C:new_local({}) end, "'string' expected." },
            { "new_local", function() return C() end, "'string' expected." },
            { "new_local", function() return C("a", 2) end, "'[no object]' expected." },
            { "delete", function() object:delete(1) end, "'[no object]' expected." },
            { "delete", function() C.delete(C) end, "" },
            { "delete", function() C.delete("x") end, "" },
            { "convert", function() return C:convert() end, "'string' expected." },
            { "convert", function() return C:convert(false) end, "'string' expected." },
            { "convert", function() return C.convert("a") end, "" },
            { "convert", function() return object:convert("a") end, "" },
        }
        for _, case in ipairs(cases) do
            raises_in(case[1], case[3], case[2])
        end
        raises_invalid_self("delete", function() null_instance(name):delete() end)
    end

    return tests
end

return M
