/* "lsqlite3": SQL functions written in Lua, and the context they set their result through. */

#include <stdlib.h>

#include "luamods/sqlite_common.h"

/** One Lua function (or aggregate: step and final) registered with a database. */
typedef struct SqlFunction {
    SqlDb* db;
    int fn;
    int ud;
    int final; /* LUA_NOREF for a scalar function */
} SqlFunction;

/** What one group of an aggregate keeps between its step calls. */
typedef struct SqlAggregate {
    int started;
    int data;  /* registry reference of the aggregate data */
    int count; /* step calls so far */
} SqlAggregate;

/** The context handed to a Lua SQL function; valid only during that call. */
typedef struct SqlContext {
    sqlite3_context* ctx;
    SqlFunction* function;
    SqlAggregate* aggregate; /* NULL for a scalar function */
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

static SqlAggregate* to_aggregate(lua_State* L) {
    SqlContext* c = to_context(L);
    if (c->aggregate == NULL)
        luaL_error(L, "not the context of an aggregate");
    return c->aggregate;
}

static int ctx_aggregate_count(lua_State* L) {
    lua_pushinteger(L, to_aggregate(L)->count);
    return 1;
}

static int ctx_get_aggregate_data(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, to_aggregate(L)->data);
    return 1;
}

static int ctx_set_aggregate_data(lua_State* L) {
    SqlAggregate* a = to_aggregate(L);
    lua_settop(L, 2);
    luaL_unref(L, LUA_REGISTRYINDEX, a->data);
    a->data = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

static int ctx_user_data(lua_State* L) {
    SqlContext* c = to_context(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->function->ud);
    return 1;
}

/* The group's state, made on its first use; NULL when SQLite has no memory for it. */
static SqlAggregate* aggregate_of(sqlite3_context* ctx) {
    SqlAggregate* a = (SqlAggregate*)sqlite3_aggregate_context(ctx, (int)sizeof(SqlAggregate));
    if (a != NULL && !a->started) {
        a->started = 1;
        a->data = LUA_REFNIL;
        a->count = 0;
    }
    return a;
}

/* Calls fn(ctx, args...) with the database's current call state; Lua errors become SQL
   errors. */
static void call_lua(sqlite3_context* ctx, int fn, SqlAggregate* aggregate, int argc,
                     sqlite3_value** argv) {
    SqlFunction* f = (SqlFunction*)sqlite3_user_data(ctx);
    lua_State* L = f->db->L;
    SqlContext* c;
    int i;
    if (!lua_checkstack(L, argc + 4)) {
        sqlite3_result_error(ctx, "too many arguments for a Lua function", -1);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    c = (SqlContext*)lua_newuserdata(L, sizeof(SqlContext));
    c->ctx = ctx;
    c->function = f;
    c->aggregate = aggregate;
    luaL_getmetatable(L, SQLCTX_META);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_insert(L, -3); /* keep the context below the call to invalidate it afterwards */
    for (i = 0; i < argc; i++)
        sqlmod_push_value(L, argv[i]);
    if (lua_pcall(L, argc + 1, 0, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        sqlite3_result_error(ctx, message != NULL ? message : "error in Lua function", -1);
        lua_pop(L, 1);
    }
    c->ctx = NULL;
    lua_pop(L, 1);
}

static void call_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    call_lua(ctx, ((SqlFunction*)sqlite3_user_data(ctx))->fn, NULL, argc, argv);
}

static void call_step(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    SqlAggregate* a = aggregate_of(ctx);
    if (a == NULL) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    a->count++;
    call_lua(ctx, ((SqlFunction*)sqlite3_user_data(ctx))->fn, a, argc, argv);
}

/* Also runs when a statement is reset part-way, so the data reference is always freed. */
static void call_final(sqlite3_context* ctx) {
    SqlFunction* f = (SqlFunction*)sqlite3_user_data(ctx);
    SqlAggregate* a = aggregate_of(ctx);
    if (a == NULL) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    call_lua(ctx, f->final, a, 0, NULL);
    luaL_unref(f->db->L, LUA_REGISTRYINDEX, a->data);
    a->data = LUA_NOREF;
}

static void destroy_function(void* p) {
    SqlFunction* f = (SqlFunction*)p;
    luaL_unref(f->db->L, LUA_REGISTRYINDEX, f->fn);
    luaL_unref(f->db->L, LUA_REGISTRYINDEX, f->ud);
    luaL_unref(f->db->L, LUA_REGISTRYINDEX, f->final);
    free(f);
}

/* A failure returns false, the error code and the message, as the module's functions do. */
static int registration_result(lua_State* L, SqlDb* db, int rc) {
    if (rc == SQLITE_OK) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    lua_pushinteger(L, rc);
    lua_pushstring(L, sqlite3_errmsg(db->handle));
    return 3;
}

/* Arguments: 1 db, 2 name, 3 nargs, 4 function, then final (aggregates), then udata. */
static int create(lua_State* L, int aggregate) {
    SqlDb* db = sqlmod_to_db(L);
    const char* name = luaL_checkstring(L, 2);
    int nargs = (int)luaL_checkinteger(L, 3);
    int udata = aggregate ? 6 : 5;
    SqlFunction* f;
    int rc;
    luaL_checktype(L, 4, LUA_TFUNCTION);
    if (aggregate)
        luaL_checktype(L, 5, LUA_TFUNCTION);
    lua_settop(L, udata);
    f = (SqlFunction*)malloc(sizeof(SqlFunction));
    if (f == NULL)
        return luaL_error(L, "out of memory");
    f->db = db;
    f->ud = luaL_ref(L, LUA_REGISTRYINDEX);
    f->final = aggregate ? luaL_ref(L, LUA_REGISTRYINDEX) : LUA_NOREF;
    f->fn = luaL_ref(L, LUA_REGISTRYINDEX);
    /* On failure SQLite runs the destructor itself. */
    rc = sqlite3_create_function_v2(db->handle, name, nargs, SQLITE_UTF8, f,
                                    aggregate ? NULL : call_function, aggregate ? call_step : NULL,
                                    aggregate ? call_final : NULL, destroy_function);
    return registration_result(L, db, rc);
}

int sqlmod_create_function(lua_State* L) {
    return create(L, 0);
}

int sqlmod_create_aggregate(lua_State* L) {
    return create(L, 1);
}

/** A Lua collation: its function and the database whose call state it runs on. */
typedef struct SqlCollation {
    SqlDb* db;
    int fn;
} SqlCollation;

/* An error, or an answer that is no number, compares equal: SQLite cannot carry errors out
   of a collation. */
static int call_collation(void* p, int na, const void* a, int nb, const void* b) {
    SqlCollation* c = (SqlCollation*)p;
    lua_State* L = c->db->L;
    int result = 0;
    if (!lua_checkstack(L, 4))
        return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->fn);
    lua_pushlstring(L, (const char*)a, (size_t)na);
    lua_pushlstring(L, (const char*)b, (size_t)nb);
    c->db->in_hook++;
    if (lua_pcall(L, 2, 1, 0) == 0 && lua_type(L, -1) == LUA_TNUMBER) {
        lua_Number n = lua_tonumber(L, -1);
        result = n < 0 ? -1 : n > 0 ? 1 : 0;
    }
    c->db->in_hook--;
    lua_pop(L, 1);
    return result;
}

static void destroy_collation(void* p) {
    SqlCollation* c = (SqlCollation*)p;
    luaL_unref(c->db->L, LUA_REGISTRYINDEX, c->fn);
    free(c);
}

/* create_collation(name, cmp); no function removes the collation. */
int sqlmod_create_collation(lua_State* L) {
    SqlDb* db = sqlmod_to_db(L);
    const char* name = luaL_checkstring(L, 2);
    SqlCollation* c = NULL;
    int rc;
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TFUNCTION);
        c = (SqlCollation*)malloc(sizeof(SqlCollation));
        if (c == NULL)
            return luaL_error(L, "out of memory");
        c->db = db;
        lua_pushvalue(L, 3);
        c->fn = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    rc = sqlite3_create_collation_v2(db->handle, name, SQLITE_UTF8, c,
                                     c != NULL ? call_collation : NULL,
                                     c != NULL ? destroy_collation : NULL);
    /* Unlike its other registrations, SQLite leaves the destructor to us on failure here. */
    if (rc != SQLITE_OK && c != NULL)
        destroy_collation(c);
    /* As the module does, success gives nothing; a failure still says why. */
    return rc == SQLITE_OK ? 0 : registration_result(L, db, rc);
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
                                       {"aggregate_count", ctx_aggregate_count},
                                       {"get_aggregate_data", ctx_get_aggregate_data},
                                       {"set_aggregate_data", ctx_set_aggregate_data},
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
