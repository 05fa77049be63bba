-- Lists every name a launch gives the scripts, one per line. Runs in a state where
-- `before_launch` and `before_preload` (the globals and preloaded modules of a bare state)
-- were taken before the launch's registrations.
-- Functions and constants are listed under their full names (Table.name; methods of objects a
-- module makes as object:name); Debian's own modules are listed by module name only.
local debian = {lpeg = true, cjson = true, zlib = true, lfs = true,
                ["socket.core"] = true, ["mime.core"] = true}
local names = {}
local seen = {}

local function hidden(key)
    return type(key) ~= "string" or key:match("^__") or key:match("^%.") or key:match("^tolua_")
end

local function walk(prefix, t)
    if seen[t] then
        return
    end
    seen[t] = true
    for key, value in pairs(t) do
        if not hidden(key) then
            local name = prefix .. "." .. key
            names[#names + 1] = name
            if type(value) == "table" then
                walk(name, value)
            end
        end
    end
end

-- Methods of an object a module makes, listed as object:name.
local function methods(object_name, object)
    local meta = getmetatable(object)
    local index = meta and (type(meta.__index) == "table" and meta.__index or meta)
    if type(index) ~= "table" then
        return
    end
    for key, value in pairs(index) do
        if not hidden(key) and type(value) == "function" then
            names[#names + 1] = object_name .. ":" .. key
        end
    end
end

for key, value in pairs(_G) do
    if debian[key] then
        names[#names + 1] = key
    elseif not before_launch[key] and key ~= "before_launch" and key ~= "before_preload" then
        names[#names + 1] = key
        if type(value) == "table" then
            walk(key, value)
        end
    end
end

local ours = {}
for module in pairs(package.preload) do
    if not before_preload[module] then
        names[#names + 1] = module
        if not debian[module] then
            ours[#ours + 1] = module
        end
    end
end
table.sort(ours)
for _, module in ipairs(ours) do
    local strings = {}
    for key in pairs(string) do strings[key] = true end
    local globals = {}
    for key in pairs(_G) do globals[key] = true end
    local loaded = require(module)
    if type(loaded) == "table" then
        walk(module, loaded)
        -- A module that keeps its fields behind a read-only proxy.
        local meta = getmetatable(loaded)
        if meta and type(meta.__index) == "table" then
            walk(module, meta.__index)
        end
    end
    for key in pairs(string) do
        if not strings[key] then names[#names + 1] = "string." .. key end
    end
    for key in pairs(_G) do
        if not globals[key] then names[#names + 1] = key end
    end
end

-- The objects lsqlite3 hands out, and what their methods are called on.
local sqlite = require("lsqlite3")
local db = sqlite.open_memory()
methods("db", db)
local stmt = db:prepare("select 1")
methods("stmt", stmt)
stmt:finalize()
local context
db:create_function("probe", 0, function(ctx) context = ctx; ctx:result_null() end)
db:exec("select probe()")
if context then
    methods("context", context)
end
local copy = sqlite.open_memory()
local backup = sqlite.backup_init and sqlite.backup_init(copy, "main", db, "main")
if backup then
    methods("backup", backup)
    backup:finish()
end
copy:close()
db:close()

table.sort(names)
return table.concat(names, "\n")
