/* "lsqlite3": online backup objects copying one database into another. */

#include "luamods/sqlite_common.h"

/* Runs SQLite's online backup as a Lua object: sqlmod_backup_init creates it, scripts copy pages
   with step, and finish or garbage collection ends it. handle goes from set to NULL once, and the
   script methods go through to_backup, which raises after that. The object also points at both
   databases, whose own handles may become NULL first. */
typedef struct SqlBackup {
    sqlite3_backup* handle; /* NULL once finished */
    SqlDb* target;
    SqlDb* source;
} SqlBackup;

static SqlBackup* to_backup(lua_State* L) {
    SqlBackup* bk = (SqlBackup*)luaL_checkudata(L, 1, SQLBACKUP_META);
    if (bk->handle == NULL)
        luaL_error(L, "attempt to use a finished sqlite backup");
    return bk;
}

int sqlmod_backup_init(lua_State* L) {
    SqlDb* target = sqlmod_check_db(L, 1);
    const char* target_name = luaL_checkstring(L, 2);
    SqlDb* source = sqlmod_check_db(L, 3);
    const char* source_name = luaL_checkstring(L, 4);
    /* sqlmod_check_db has by now replaced any borrower at index 1 or 3 with its owner, so the
       environment set below holds the owners of both connections. */
    sqlite3_backup* handle =
        sqlite3_backup_init(target->handle, target_name, source->handle, source_name);
    SqlBackup* bk;
    /* SQLite records this failure in the target connection, even when the source is at fault. */
    if (handle == NULL) {
        lua_pushnil(L);
        lua_pushinteger(L, sqlite3_errcode(target->handle));
        lua_pushstring(L, sqlite3_errmsg(target->handle));
        return 3;
    }
    bk = (SqlBackup*)lua_newuserdata(L, sizeof(SqlBackup));
    bk->handle = handle;
    bk->target = target;
    bk->source = source;
    luaL_getmetatable(L, SQLBACKUP_META);
    lua_setmetatable(L, -2);
    /* The environment keeps both databases alive as long as the backup. */
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, 3);
    lua_rawseti(L, -2, 2);
    lua_setfenv(L, -2);
    return 1;
}

/* A closed database leaves SQLite's connection a zombie until the backup finishes; stepping
   it then would be a misuse, so it is answered here. */
static int bk_step(lua_State* L) {
    SqlBackup* bk = to_backup(L);
    /* With no count given, -1 copies all the remaining pages in one call. */
    int pages = (int)luaL_optinteger(L, 2, -1);
    if (bk->target->handle == NULL || bk->source->handle == NULL) {
        lua_pushinteger(L, SQLITE_MISUSE);
        return 1;
    }
    /* SQLite may call a busy handler during the step, and busy_call runs on the database's L, so
       both databases get the current state. */
    bk->target->L = L;
    bk->source->L = L;
    lua_pushinteger(L, sqlite3_backup_step(bk->handle, pages));
    return 1;
}

static int bk_remaining(lua_State* L) {
    lua_pushinteger(L, sqlite3_backup_remaining(to_backup(L)->handle));
    return 1;
}

static int bk_pagecount(lua_State* L) {
    lua_pushinteger(L, sqlite3_backup_pagecount(to_backup(L)->handle));
    return 1;
}

static int bk_finish(lua_State* L) {
    SqlBackup* bk = to_backup(L);
    int rc = sqlite3_backup_finish(bk->handle);
    bk->handle = NULL;
    lua_pushinteger(L, rc);
    return 1;
}

static int bk_gc(lua_State* L) {
    /* Checks the type directly because to_backup would raise on a finished backup, which is a
       normal thing to collect. */
    SqlBackup* bk = (SqlBackup*)luaL_checkudata(L, 1, SQLBACKUP_META);
    if (bk->handle != NULL)
        sqlite3_backup_finish(bk->handle);
    bk->handle = NULL;
    return 0;
}

static const luaL_Reg backup_methods[] = {{"step", bk_step},
                                          {"remaining", bk_remaining},
                                          {"pagecount", bk_pagecount},
                                          {"finish", bk_finish},
                                          {NULL, NULL}};

void sqlmod_open_backup(lua_State* L) {
    if (luaL_newmetatable(L, SQLBACKUP_META)) {
        lua_newtable(L);
        luaL_register(L, NULL, backup_methods);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, bk_gc);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);
}
