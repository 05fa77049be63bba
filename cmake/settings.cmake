# Build settings shared by the library, the reference server and the script packer.
# Override any of them at configure time: cmake -DZEL_SCRIPT_KEY=... (or ZEL_CMAKE_ARGS for ./zel).

set(ZEL_SCRIPT_KEY "Qm7rTz2wVx9pLb4n" CACHE STRING
    "XXTEA key of the script archives: 16 printable characters")
set(ZEL_SCRIPT_SIGN "ZelScriptSign026" CACHE STRING
    "Text whose MD5 marks signed script archives: 16 printable characters")
set(ZEL_PACKET_KEY "7ca13104ad64b4d913dd6617a3d0124449b4eb9477c51f55a17593cc852a3bfb" CACHE STRING
    "AES-256 key of packet payloads: 64 hexadecimal digits")
set(ZEL_PACKET_IV "360ef103f8c8fb4b583b1de1275c7ab6" CACHE STRING
    "Initialisation vector of packet payloads: 32 hexadecimal digits")
# The hot update's manifests are signed by the publisher; the game holds only the public half.
# The default is the demo's pair (server/update/demo-update-key.pem): a real game sets its own.
set(ZEL_UPDATE_PUBLIC_KEY "9addd3aa27fb56da332b1d35696e93361a7833e05676e7e49dc53831c8d23eb4" CACHE STRING
    "Ed25519 public key that signs the hot update's manifests: 64 hexadecimal digits")
set(ZEL_UPDATE_SIGNING_KEY "${CMAKE_SOURCE_DIR}/server/update/demo-update-key.pem" CACHE FILEPATH
    "Private key file zel-run's update server signs the demo's manifests with (never shipped)")
set(ZEL_PUSH_FALLBACK_CLIENT_ID "420199ce084b3ac032189184771ccc95" CACHE STRING
    "Push client id answered when the push service has none: 32 lowercase hexadecimal digits")
# LuaJIT does not verify bytecode, so the script engine takes it only from sealed content.
option(ZEL_ALLOW_PLAIN_BYTECODE
    "Development builds only: let unsealed script archives and files hold bytecode" OFF)
set(ZEL_ZIP_MAX_ENTRY_BYTES "67108864" CACHE STRING
    "Largest zip entry the game reads or unpacks, in bytes (default 64 MiB)")
set(ZEL_ZIP_MAX_ARCHIVE_BYTES "536870912" CACHE STRING
    "Largest sum of the entries read or unpacked from one zip archive, in bytes (default 512 MiB)")

set(ZEL_HTTP_MAX_BYTES "67108864" CACHE STRING
    "Largest response body a script's HTTP request accepts, in bytes (default 64 MiB)")
# Pictures come from downloads too (upd_res/ is searched first); a phone has no gigabyte for one.
set(ZEL_IMAGE_MAX_BYTES "67108864" CACHE STRING
    "Largest picture decoded, in bytes of RGBA pixels (default 64 MiB: 4096 x 4096)")

function(zel_check_setting name regex what)
    if(NOT "${${name}}" MATCHES "${regex}")
        message(FATAL_ERROR "${name} must be ${what}, got '${${name}}'")
    endif()
endfunction()

zel_check_setting(ZEL_SCRIPT_KEY "^[ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~]$"
    "16 printable characters")
zel_check_setting(ZEL_SCRIPT_SIGN "^[ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~][ -~]$"
    "16 printable characters")
string(REPEAT "[0-9a-fA-F]" 64 _hex64)
string(REPEAT "[0-9a-fA-F]" 32 _hex32)
string(REPEAT "[0-9a-f]" 32 _lowhex32)
zel_check_setting(ZEL_PACKET_KEY "^${_hex64}$" "64 hexadecimal digits")
zel_check_setting(ZEL_PACKET_IV "^${_hex32}$" "32 hexadecimal digits")
zel_check_setting(ZEL_UPDATE_PUBLIC_KEY "^${_hex64}$" "64 hexadecimal digits")
zel_check_setting(ZEL_PUSH_FALLBACK_CLIENT_ID "^${_lowhex32}$" "32 lowercase hexadecimal digits")
zel_check_setting(ZEL_ZIP_MAX_ENTRY_BYTES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
    "a whole number of bytes from 1 to 15 digits")
zel_check_setting(ZEL_ZIP_MAX_ARCHIVE_BYTES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
    "a whole number of bytes from 1 to 15 digits")
zel_check_setting(ZEL_HTTP_MAX_BYTES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
    "a positive whole number of bytes (at most 12 digits)")
zel_check_setting(ZEL_IMAGE_MAX_BYTES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?[0-9]?$"
    "a positive whole number of bytes (at most 12 digits)")

# C string literal of a setting (quotes and backslashes escaped).
function(zel_c_literal out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Comma-separated byte initialiser of a hex setting ("0a1b" -> "0x0a, 0x1b").
function(zel_hex_bytes out value)
    string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1, " bytes "${value}")
    string(REGEX REPLACE ", $" "" bytes "${bytes}")
    set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

zel_c_literal(ZEL_SCRIPT_KEY_LITERAL "${ZEL_SCRIPT_KEY}")
zel_c_literal(ZEL_SCRIPT_SIGN_LITERAL "${ZEL_SCRIPT_SIGN}")
zel_hex_bytes(ZEL_PACKET_KEY_BYTES "${ZEL_PACKET_KEY}")
zel_hex_bytes(ZEL_PACKET_IV_BYTES "${ZEL_PACKET_IV}")

set(ZEL_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in"
    "${ZEL_GENERATED_DIR}/zel/build_settings.h" @ONLY)

# Header-only target carrying the generated settings header.
add_library(zel_settings INTERFACE)
target_include_directories(zel_settings INTERFACE "${ZEL_GENERATED_DIR}")
