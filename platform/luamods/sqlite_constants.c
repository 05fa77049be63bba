/* "lsqlite3": the module's constants, SQLite's own numbers under their documented names. */

#include "luamods/sqlite_common.h"

/* Publishes SQLite's numbers to scripts as fields of the module table. The constants array pairs
   each name with the value from sqlite3.h, and sqlmod_set_constants copies the pairs into the
   table that luaopen_lsqlite3 has on top of the stack. The values are fixed at compile time;
   scripts compare them with the codes that other methods return, or pass them as open flags. */
typedef struct Constant {
    const char* name;
    int value;
} Constant;

/* The families share one table but not one numbering: ERROR, OPEN_READONLY, INTEGER and
   CREATE_INDEX are all 1, so a number has meaning only beside the call it came from. Result codes
   are compared whole, while the OPEN_ flags are bits to be combined: OPEN_READWRITE (2) with
   OPEN_CREATE (4) gives 6, the default that m_open uses. A new entry must stand before the closing
   NULL name and must not use the name of a module function, or it would replace that function. */
static const Constant constants[] = {{"OK", SQLITE_OK},
                                     {"ERROR", SQLITE_ERROR},
                                     {"INTERNAL", SQLITE_INTERNAL},
                                     {"PERM", SQLITE_PERM},
                                     {"ABORT", SQLITE_ABORT},
                                     {"BUSY", SQLITE_BUSY},
                                     {"LOCKED", SQLITE_LOCKED},
                                     {"NOMEM", SQLITE_NOMEM},
                                     {"READONLY", SQLITE_READONLY},
                                     {"INTERRUPT", SQLITE_INTERRUPT},
                                     {"IOERR", SQLITE_IOERR},
                                     {"CORRUPT", SQLITE_CORRUPT},
                                     {"NOTFOUND", SQLITE_NOTFOUND},
                                     {"FULL", SQLITE_FULL},
                                     {"CANTOPEN", SQLITE_CANTOPEN},
                                     {"PROTOCOL", SQLITE_PROTOCOL},
                                     {"EMPTY", SQLITE_EMPTY},
                                     {"SCHEMA", SQLITE_SCHEMA},
                                     {"TOOBIG", SQLITE_TOOBIG},
                                     {"CONSTRAINT", SQLITE_CONSTRAINT},
                                     {"MISMATCH", SQLITE_MISMATCH},
                                     {"MISUSE", SQLITE_MISUSE},
                                     {"NOLFS", SQLITE_NOLFS},
                                     {"FORMAT", SQLITE_FORMAT},
                                     {"RANGE", SQLITE_RANGE},
                                     {"NOTADB", SQLITE_NOTADB},
                                     {"ROW", SQLITE_ROW},
                                     {"DONE", SQLITE_DONE},
                                     {"INTEGER", SQLITE_INTEGER},
                                     {"FLOAT", SQLITE_FLOAT},
                                     {"TEXT", SQLITE_TEXT},
                                     {"BLOB", SQLITE_BLOB},
                                     {"NULL", SQLITE_NULL},
                                     {"OPEN_READONLY", SQLITE_OPEN_READONLY},
                                     {"OPEN_READWRITE", SQLITE_OPEN_READWRITE},
                                     {"OPEN_CREATE", SQLITE_OPEN_CREATE},
                                     {"OPEN_URI", SQLITE_OPEN_URI},
                                     {"OPEN_MEMORY", SQLITE_OPEN_MEMORY},
                                     {"OPEN_NOMUTEX", SQLITE_OPEN_NOMUTEX},
                                     {"OPEN_FULLMUTEX", SQLITE_OPEN_FULLMUTEX},
                                     {"OPEN_SHAREDCACHE", SQLITE_OPEN_SHAREDCACHE},
                                     {"OPEN_PRIVATECACHE", SQLITE_OPEN_PRIVATECACHE},
                                     /* authorizer and update-hook action codes */
                                     {"COPY", SQLITE_COPY},
                                     {"CREATE_INDEX", SQLITE_CREATE_INDEX},
                                     {"CREATE_TABLE", SQLITE_CREATE_TABLE},
                                     {"CREATE_TEMP_INDEX", SQLITE_CREATE_TEMP_INDEX},
                                     {"CREATE_TEMP_TABLE", SQLITE_CREATE_TEMP_TABLE},
                                     {"CREATE_TEMP_TRIGGER", SQLITE_CREATE_TEMP_TRIGGER},
                                     {"CREATE_TEMP_VIEW", SQLITE_CREATE_TEMP_VIEW},
                                     {"CREATE_TRIGGER", SQLITE_CREATE_TRIGGER},
                                     {"CREATE_VIEW", SQLITE_CREATE_VIEW},
                                     {"DELETE", SQLITE_DELETE},
                                     {"DROP_INDEX", SQLITE_DROP_INDEX},
                                     {"DROP_TABLE", SQLITE_DROP_TABLE},
                                     {"DROP_TEMP_INDEX", SQLITE_DROP_TEMP_INDEX},
                                     {"DROP_TEMP_TABLE", SQLITE_DROP_TEMP_TABLE},
                                     {"DROP_TEMP_TRIGGER", SQLITE_DROP_TEMP_TRIGGER},
                                     {"DROP_TEMP_VIEW", SQLITE_DROP_TEMP_VIEW},
                                     {"DROP_TRIGGER", SQLITE_DROP_TRIGGER},
                                     {"DROP_VIEW", SQLITE_DROP_VIEW},
                                     {"INSERT", SQLITE_INSERT},
                                     {"PRAGMA", SQLITE_PRAGMA},
                                     {"READ", SQLITE_READ},
                                     {"SELECT", SQLITE_SELECT},
                                     {"TRANSACTION", SQLITE_TRANSACTION},
                                     {"UPDATE", SQLITE_UPDATE},
                                     {"ATTACH", SQLITE_ATTACH},
                                     {"DETACH", SQLITE_DETACH},
                                     {"ALTER_TABLE", SQLITE_ALTER_TABLE},
                                     {"REINDEX", SQLITE_REINDEX},
                                     {"ANALYZE", SQLITE_ANALYZE},
                                     {"CREATE_VTABLE", SQLITE_CREATE_VTABLE},
                                     {"DROP_VTABLE", SQLITE_DROP_VTABLE},
                                     {"FUNCTION", SQLITE_FUNCTION},
                                     {"SAVEPOINT", SQLITE_SAVEPOINT},
                                     {"RECURSIVE", SQLITE_RECURSIVE},
                                     {NULL, 0}};

/* The table must be on top of the stack on entry and is there again on return. It is filled by
   plain field writes, so a field already present under one of these names is overwritten;
   luaopen_lsqlite3 registers the module's functions first, and their lower-case names do not meet
   these upper-case ones. */
void sqlmod_set_constants(lua_State* L) {
    const Constant* c;
    /* The loop ends on the NULL name, not on the value, because 0 is a real value here: OK is 0,
       and a test on the value would stop at the first entry. */
    for (c = constants; c->name != NULL; c++) {
        lua_pushinteger(L, c->value);
        /* With the number pushed, the table is one below the top, hence -2; the call pops the
           number, so the stack depth is the same in each round. */
        lua_setfield(L, -2, c->name);
    }
}
