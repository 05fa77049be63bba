/* "pack": string.pack and string.unpack over a small format language of C types. */

#include <lauxlib.h>
#include <lua.h>
#include <stdint.h>
#include <string.h>

#include "luamods/luamods.h"

/* Turns Lua values into byte strings and back under a format of one-letter codes. Both directions
   share one pattern: next_letter yields a code and applies order switches, read_count reads the
   count after it, and numbers pass through add_word when packing or read_word when unpacking.
   Format carries the reading position and the byte order, so a switch such as '<' holds until
   another one replaces it. Packing raises an error on an argument of the wrong type, while
   unpacking stops at the first value that does not fit and returns what it has. */
enum { ORDER_LITTLE, ORDER_BIG };

static int host_order(void) {
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first ? ORDER_LITTLE : ORDER_BIG;
}

/* A format being read: the rest of its text and the byte order in force. */
typedef struct {
    const char* f;
    /* One past the last byte. Both pointers belong to the Lua string, which must stay on the stack
       while the Format is in use. */
    const char* end;
    int order;
} Format;

/* The format at argument arg, read from its start in the host's byte order. */
static Format check_format(lua_State* L, int arg) {
    size_t len;
    Format fmt;
    fmt.f = luaL_checklstring(L, arg, &len);
    fmt.end = fmt.f + len;
    fmt.order = host_order();
    return fmt;
}

static void skip_digits(Format* fmt) {
    while (fmt->f < fmt->end && *fmt->f >= '0' && *fmt->f <= '9')
        fmt->f++;
}

/* Counts saturate so that a huge number cannot wrap into a small one. */
static size_t read_count(Format* fmt, int* present) {
    /* present tells a written 0 from no number at all: callers turn only a missing count into 1,
       so "i0" handles no value. */
    size_t n = 0;
    *present = 0;
    while (fmt->f < fmt->end && *fmt->f >= '0' && *fmt->f <= '9') {
        size_t digit = (size_t)(*fmt->f - '0');
        /* With the digits "12", n goes 0, 1, 12. The test comes before the multiplication, and
           once n is at the maximum it stays there for any further digit. */
        n = n > ((size_t)-1 - digit) / 10 ? (size_t)-1 : n * 10 + digit;
        *present = 1;
        fmt->f++;
    }
    return n;
}

/* Next letter of the format, with order switches and separators consumed; 0 at the end. */
static char next_letter(lua_State* L, Format* fmt) {
    while (fmt->f < fmt->end) {
        char c = *fmt->f++;
        switch (c) {
            case ' ':
            case ',':
                break;
            case '<':
                fmt->order = ORDER_LITTLE;
                skip_digits(fmt);
                break;
            case '>':
                fmt->order = ORDER_BIG;
                skip_digits(fmt);
                break;
            case '=':
                fmt->order = host_order();
                skip_digits(fmt);
                break;
            case 'b':
            case 'c':
            case 'h':
            case 'H':
            case 'i':
            case 'I':
            case 'l':
            case 'L':
            case 'f':
            case 'd':
            case 'n':
            case 'A':
            case 'z':
            case 'p':
            case 'P':
            case 'a':
                return c;
            default:
                /* luaL_argerror does not return. A zero byte inside the format also lands here, so
                   a result of 0 from this function can only mean the end. */
                luaL_argerror(L, 1, lua_pushfstring(L, "bad code '%c'", c));
        }
    }
    return 0;
}

/* Bytes one number or one length prefix takes in the stream. The codes l, L and a follow the
   host's long and size_t; A and z have no fixed width and do not use the result. No width may
   exceed 8, the size of the buffer in add_word. */
static size_t width_of(char c) {
    switch (c) {
        case 'b':
        case 'c':
        case 'p':
            return 1;
        case 'h':
        case 'H':
        case 'P':
            return 2;
        case 'i':
        case 'I':
        case 'f':
            return 4;
        case 'l':
        case 'L':
            return sizeof(long);
        case 'a':
            return sizeof(size_t);
        default:
            return 8; /* d, n */
    }
}

/* C casts of out-of-range doubles are undefined; wrap within 64 bits, else 0. */
static uint64_t number_bits(lua_Number d) {
    /* The fraction is dropped and negatives become two's complement: 3.7 gives 3 and -1 gives 64
       one bits, of which add_word keeps the low ones. NaN fails both tests and gives 0. */
    if (d >= 0 && d < 18446744073709551616.0)
        return (uint64_t)d;
    if (d < 0 && d >= -9223372036854775808.0)
        return (uint64_t)(int64_t)d;
    return 0;
}

/* Writes the low width bytes of v and drops the rest, so 300 under code b becomes the byte 44. The
   shifts work on the value, so the host's own order plays no part: 0x0102 in two bytes is 02 01
   little-endian and 01 02 big-endian. */
static void add_word(luaL_Buffer* b, uint64_t v, size_t width, int order) {
    unsigned char bytes[8];
    size_t k;
    for (k = 0; k < width; k++) {
        unsigned char byte = (unsigned char)(v >> (8 * k));
        bytes[order == ORDER_LITTLE ? k : width - 1 - k] = byte;
    }
    luaL_addlstring(b, (const char*)bytes, width);
}

static uint64_t read_word(const unsigned char* p, size_t width, int order) {
    uint64_t v = 0;
    size_t k;
    for (k = 0; k < width; k++) {
        unsigned char byte = p[order == ORDER_LITTLE ? k : width - 1 - k];
        v |= (uint64_t)byte << (8 * k);
    }
    return v;
}

/* A length the prefix cannot hold would be written cut short and misalign the rest of the
   stream, so it is refused. */
static void add_prefixed(lua_State* L, luaL_Buffer* b, int arg, char c, int order) {
    size_t len;
    const char* s = luaL_checklstring(L, arg, &len);
    size_t width = width_of(c);
    /* A length of 300 under p gives 300 >> 8 = 1 and is refused, while 255 gives 0 and passes. A
       prefix as wide as size_t holds any length and skips the shift, which would be undefined at
       the full width. */
    if (width < sizeof(size_t) && len >> (8 * width) != 0)
        luaL_error(L, "string of %d bytes too long for the '%c' length prefix (at most %d)",
                   (int)len, c, (int)((1u << (8 * width)) - 1));
    add_word(b, (uint64_t)len, width, order);
    luaL_addlstring(b, s, len);
}

static int l_pack(lua_State* L) {
    Format fmt = check_format(L, 1);
    luaL_Buffer b;
    int arg = 2;
    char c;
    luaL_buffinit(L, &b);
    while ((c = next_letter(L, &fmt)) != 0) {
        int present;
        size_t n = read_count(&fmt, &present);
        if (!present)
            n = 1;
        /* In packing, the count repeats the code and each round takes the next argument, for A
           too: "A2" appends two whole strings. */
        for (; n > 0; n--, arg++) {
            size_t len;
            const char* s;
            switch (c) {
                case 'A':
                    s = luaL_checklstring(L, arg, &len);
                    luaL_addlstring(&b, s, len);
                    break;
                case 'z':
                    s = luaL_checklstring(L, arg, &len);
                    luaL_addlstring(&b, s, len);
                    luaL_addchar(&b, '\0');
                    break;
                case 'p':
                case 'P':
                case 'a':
                    add_prefixed(L, &b, arg, c, fmt.order);
                    break;
                case 'f': {
                    float v = (float)luaL_checknumber(L, arg);
                    uint32_t bits;
                    memcpy(&bits, &v, sizeof bits);
                    add_word(&b, bits, 4, fmt.order);
                    break;
                }
                case 'd':
                case 'n': {
                    double v = (double)luaL_checknumber(L, arg);
                    uint64_t bits;
                    memcpy(&bits, &v, sizeof bits);
                    add_word(&b, bits, 8, fmt.order);
                    break;
                }
                default:
                    add_word(&b, number_bits(luaL_checknumber(L, arg)), width_of(c), fmt.order);
            }
        }
    }
    luaL_pushresult(&b);
    return 1;
}

/* Sign-extends when the top bit of the field is set: the two bytes 0xFFFE have bit 15 set, gain
   ones from bit 16 up and read as -2; unsigned they are 65534. At width 8 the field already fills
   the word, and a shift by 64 would be undefined. */
static lua_Number integer_value(uint64_t v, size_t width, int is_signed) {
    if (is_signed) {
        if (width < 8 && (v >> (8 * width - 1)) != 0)
            v |= ~(uint64_t)0 << (8 * width);
        return (lua_Number)(int64_t)v;
    }
    return (lua_Number)v;
}

/* Decodes one value of c at s[*pos]; 0 when it does not fit (nothing pushed, *pos kept). */
static int unpack_one(lua_State* L, char c, size_t count, const unsigned char* s, size_t len,
                      size_t* pos, int order) {
    size_t i = *pos;
    size_t left = i < len ? len - i : 0;
    size_t width = width_of(c);
    luaL_checkstack(L, 1, "too many results to unpack");
    switch (c) {
        case 'A':
            if (count > left)
                return 0;
            lua_pushlstring(L, (const char*)s + i, count);
            *pos = i + count;
            return 1;
        case 'z': {
            const unsigned char* zero;
            size_t n;
            if (left == 0)
                return 0;
            zero = memchr(s + i, 0, left);
            /* Without a zero byte the string runs to the end of the data, and *pos then has no
               terminator to step over. */
            n = zero ? (size_t)(zero - (s + i)) : left;
            lua_pushlstring(L, (const char*)s + i, n);
            *pos = i + n + (zero ? 1 : 0);
            return 1;
        }
        case 'p':
        case 'P':
        case 'a': {
            uint64_t n;
            if (width > left)
                return 0;
            n = read_word(s + i, width, order);
            /* width <= left is settled above, so this subtraction cannot wrap, whereas adding
               width to a huge n could. */
            if (n > left - width)
                return 0;
            lua_pushlstring(L, (const char*)s + i + width, (size_t)n);
            *pos = i + width + (size_t)n;
            return 1;
        }
        default:
            break;
    }
    if (width > left)
        return 0;
    {
        uint64_t v = read_word(s + i, width, order);
        if (c == 'f') {
            uint32_t bits = (uint32_t)v;
            float f;
            memcpy(&f, &bits, sizeof f);
            lua_pushnumber(L, (lua_Number)f);
        } else if (c == 'd' || c == 'n') {
            double d;
            memcpy(&d, &v, sizeof d);
            lua_pushnumber(L, (lua_Number)d);
        } else {
            /* 'c' reads as the phone's char, which is unsigned on ARM: 0..255 on every host. */
            int is_signed = c == 'h' || c == 'i' || c == 'l';
            lua_pushnumber(L, integer_value(v, width, is_signed));
        }
    }
    *pos = i + width;
    return 1;
}

static int l_unpack(lua_State* L) {
    size_t len;
    const unsigned char* s = (const unsigned char*)luaL_checklstring(L, 1, &len);
    Format fmt;
    lua_Integer init = luaL_optinteger(L, 3, 1);
    size_t pos;
    int results = 1;
    char c;
    fmt = check_format(L, 2);
    luaL_argcheck(L, init >= 1, 3, "position out of range");
    pos = (size_t)(init - 1);
    /* Drops init, already read, so that the position takes slot 3 and the decoded values follow it
       in order as the results. */
    lua_settop(L, 2);
    lua_pushnil(L); /* becomes the position once decoding ends */
    while ((c = next_letter(L, &fmt)) != 0) {
        int present, fits = 1;
        size_t n = read_count(&fmt, &present);
        if (c == 'A') {
            /* For A the count is a length in bytes, so "A5" gives one string of five bytes, unlike
               in l_pack, where it repeats the code. */
            fits = unpack_one(L, c, present ? n : 1, s, len, &pos, fmt.order);
            results += fits;
        } else {
            if (!present)
                n = 1;
            for (; n > 0 && fits; n--) {
                fits = unpack_one(L, c, 0, s, len, &pos, fmt.order);
                results += fits;
            }
        }
        if (!fits)
            break;
    }
    /* Back to Lua's 1-based positions: "b2" on three bytes moves pos from 0 to 2, and the first
       result is 3, where a next call can start. After a value that did not fit, it is the start of
       that value. */
    lua_pushnumber(L, (lua_Number)pos + 1);
    lua_replace(L, 3);
    return results;
}

int luaopen_pack(lua_State* L) {
    static const luaL_Reg functions[] = {{"pack", l_pack}, {"unpack", l_unpack}, {NULL, NULL}};
    luaL_register(L, "string", functions);
    lua_pop(L, 1);
    return 0;
}
