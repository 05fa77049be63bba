/* "lsqlite3": SQL functions written in Lua, and the context they set their result through. */

#include <stdlib.h>

#include "luamods/sqlite_common.h"

/** One Lua function registered with a database. */
typedef struct SqlFunction {
    /* Read at each call for the state to run on. The pointer stays good because closing the
       database destroys its functions while the object still exists. */
    SqlDb* db;
    /* Registry references that keep the function and its user value from being collected while
       SQLite knows only this struct. */
    int fn;
    int ud;
} SqlFunction;

/** The context handed to a Lua SQL function; valid only during that call. */
typedef struct SqlContext {
    /* NULL once the call is over. */
    sqlite3_context* ctx;
    SqlFunction* function;
} SqlContext;

/* A script can store the context and use it later, when SQLite's own object is gone; the NULL left
   by call_function turns that into a Lua error. */
static SqlContext* to_context(lua_State* L) {
    SqlContext* c = (SqlContext*)luaL_checkudata(L, 1, SQLCTX_META);
    if (c->ctx == NULL)
        luaL_error(L, "attempt to use sqlite function context after its call");
    return c;
}

/* Doubles beyond the 64-bit range have no defined C cast; they become 0. */
static sqlite3_int64 to_int64(lua_Number d) {
    /* The lower bound, minus 2 to the 63rd, fits and is included; the upper one does not fit and
       is excluded. Fractions are cut toward zero, so 2.9 gives 2, and NaN fails the test and gives
       0. */
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return (sqlite3_int64)d;
    return 0;
}

/* Chooses the SQL type from the Lua type. An error raised here is caught by call_function and
   becomes the SQL error. */
static int ctx_result(lua_State* L) {
    SqlContext* c = to_context(L);
    switch (lua_type(L, 2)) {
        case LUA_TNONE:
        case LUA_TNIL:
            sqlite3_result_null(c->ctx);
            break;
        case LUA_TNUMBER:
            /* Numbers are set as floating point, whole ones included; a script that needs an SQL
               integer calls result_int. */
            sqlite3_result_double(c->ctx, (double)lua_tonumber(L, 2));
            break;
        case LUA_TBOOLEAN:
            sqlite3_result_int(c->ctx, lua_toboolean(L, 2) ? 1 : 0);
            break;
        case LUA_TSTRING: {
            size_t len;
            const char* s = lua_tolstring(L, 2, &len);
            /* SQLITE_TRANSIENT makes SQLite copy the bytes at once, as Lua may collect the string
               after the call. The explicit length keeps text with zero bytes whole. */
            sqlite3_result_text64(c->ctx, s, len, SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default:
            return luaL_argerror(L, 2, "cannot return a value of this type to SQL");
    }
    return 0;
}

static int ctx_result_null(lua_State* L) {
    sqlite3_result_null(to_context(L)->ctx);
    return 0;
}

static int ctx_result_number(lua_State* L) {
    SqlContext* c = to_context(L);
    sqlite3_result_double(c->ctx, (double)luaL_checknumber(L, 2));
    return 0;
}

static int ctx_result_int(lua_State* L) {
    SqlContext* c = to_context(L);
    sqlite3_result_int64(c->ctx, to_int64(luaL_checknumber(L, 2)));
    return 0;
}

/* Unlike ctx_result, this turns a number into its text form, because luaL_checklstring converts
   it. */
static int ctx_result_text(lua_State* L) {
    SqlContext* c = to_context(L);
    size_t len;
    const char* s = luaL_checklstring(L, 2, &len);
    sqlite3_result_text64(c->ctx, s, len, SQLITE_TRANSIENT, SQLITE_UTF8);
    return 0;
}

static int ctx_result_blob(lua_State* L) {
    SqlContext* c = to_context(L);
    size_t len;
    const char* s = luaL_checklstring(L, 2, &len);
    sqlite3_result_blob64(c->ctx, s, len, SQLITE_TRANSIENT);
    return 0;
}

/* Sets the error but does not leave the Lua function, which runs on until it returns. */
static int ctx_result_error(lua_State* L) {
    SqlContext* c = to_context(L);
    size_t len;
    const char* s = luaL_checklstring(L, 2, &len);
    sqlite3_result_error(c->ctx, s, (int)len);
    return 0;
}

static int ctx_user_data(lua_State* L) {
    SqlContext* c = to_context(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->function->ud);
    return 1;
}

/* Runs with the database's current call state; Lua errors become SQL errors. */
static void call_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    SqlFunction* f = (SqlFunction*)sqlite3_user_data(ctx);
    lua_State* L = f->db->L;
    SqlContext* c;
    int i;
    /* Room for the function, the context, its copy and the arguments, with one slot to spare. */
    if (!lua_checkstack(L, argc + 4)) {
        sqlite3_result_error(ctx, "too many arguments for a Lua function", -1);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, f->fn);
    c = (SqlContext*)lua_newuserdata(L, sizeof(SqlContext));
    c->ctx = ctx;
    c->function = f;
    luaL_getmetatable(L, SQLCTX_META);
    lua_setmetatable(L, -2);
    /* The stack goes from function, context to context, function, context. */
    lua_pushvalue(L, -1);
    lua_insert(L, -3); /* keep the context below the call to invalidate it afterwards */
    for (i = 0; i < argc; i++)
        sqlmod_push_value(L, argv[i]);
    /* No results are kept, so a value the Lua function returns is ignored. Its answer has to be
       set through the context, and without one SQL sees NULL. */
    if (lua_pcall(L, argc + 1, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        /* An error value that is neither string nor number, such as a table, has no text, so a
           fixed message stands in. */
        sqlite3_result_error(ctx, message != NULL ? message : "error in Lua function", -1);
        lua_pop(L, 1);
    }
    /* c still points to live memory here, because the copy kept on the stack holds the userdata. */
    c->ctx = NULL;
    lua_pop(L, 1);
}

/* SQLite calls this when the function is replaced or its connection closes. It uses db->L, which
   close_db sets beforehand. */
static void destroy_function(void* p) {
    SqlFunction* f = (SqlFunction*)p;
    luaL_unref(f->db->L, LUA_REGISTRYINDEX, f->fn);
    luaL_unref(f->db->L, LUA_REGISTRYINDEX, f->ud);
    free(f);
}

int sqlmod_create_function(lua_State* L) {
    SqlDb* db = (SqlDb*)luaL_checkudata(L, 1, SQLDB_META);
    const char* name;
    int nargs, rc;
    SqlFunction* f;
    if (db->handle == NULL)
        return luaL_error(L, "attempt to use closed sqlite database");
    db->L = L;
    name = luaL_checkstring(L, 2);
    nargs = (int)luaL_checkinteger(L, 3);
    luaL_checktype(L, 4, LUA_TFUNCTION);
    /* Pads a missing user value with nil, so that the two luaL_ref calls below pop the user value
       first and the function second. */
    lua_settop(L, 5);
    /* Allocated outside Lua because SQLite decides when it ends. The argument checks come before
       it, so an error raised by them leaves nothing to free. */
    f = (SqlFunction*)malloc(sizeof(SqlFunction));
    if (f == NULL)
        return luaL_error(L, "out of memory");
    f->db = db;
    f->ud = luaL_ref(L, LUA_REGISTRYINDEX);
    f->fn = luaL_ref(L, LUA_REGISTRYINDEX);
    /* On failure SQLite runs the destructor itself. */
    rc = sqlite3_create_function_v2(db->handle, name, nargs, SQLITE_UTF8, f, call_function, NULL,
                                    NULL, destroy_function);
    /* f has already been freed at this point and must not be touched. */
    if (rc != SQLITE_OK)
        return luaL_error(L, "create_function: %s", sqlite3_errmsg(db->handle));
    lua_pushboolean(L, 1);
    return 1;
}

static const luaL_Reg ctx_methods[] = {{"result", ctx_result},
                                       {"result_null", ctx_result_null},
                                       {"result_number", ctx_result_number},
                                       {"result_double", ctx_result_number},
                                       {"result_int", ctx_result_int},
                                       {"result_text", ctx_result_text},
                                       {"result_blob", ctx_result_blob},
                                       {"result_error", ctx_result_error},
                                       {"user_data", ctx_user_data},
                                       {NULL, NULL}};

/* Creates the metatable that call_function attaches to each context, so it has to run before the
   first Lua function is called from SQL; luaopen_lsqlite3 does this. */
void sqlmod_open_functions(lua_State* L) {
    if (luaL_newmetatable(L, SQLCTX_META)) {
        lua_newtable(L);
        luaL_register(L, NULL, ctx_methods);
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
}
