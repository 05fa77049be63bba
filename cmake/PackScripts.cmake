# zel_pack_scripts(<target> SRC_DIR <dir> OUT <file> [ENCRYPT] [SIGN_ARCHIVE] [BYTECODE])
# Packs every .lua file below SRC_DIR into the script archive OUT with tools/pack-scripts,
# using the build settings' script key and sign; <target> is built by default and rebuilds
# the archive when a script or the packer changes. ENCRYPT seals every entry, SIGN_ARCHIVE
# the archive as a whole; BYTECODE stores LuaJIT bytecode, which loads several times faster
# than source and which the engine takes only with ENCRYPT or SIGN_ARCHIVE (unless the build
# setting ZEL_ALLOW_PLAIN_BYTECODE is on). Every script is compiled while packing, so a syntax
# error fails the build.
function(zel_pack_scripts target)
    cmake_parse_arguments(P "ENCRYPT;SIGN_ARCHIVE;BYTECODE" "SRC_DIR;OUT" "" ${ARGN})
    if(NOT P_SRC_DIR OR NOT P_OUT)
        message(FATAL_ERROR "zel_pack_scripts: SRC_DIR and OUT are required")
    endif()
    if(NOT TARGET pack-scripts)
        message(FATAL_ERROR "zel_pack_scripts: the pack-scripts tool is not part of this build")
    endif()
    get_filename_component(src "${P_SRC_DIR}" ABSOLUTE)
    get_filename_component(out "${P_OUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    set(flags)
    if(P_ENCRYPT)
        list(APPEND flags --encrypt)
    endif()
    if(P_BYTECODE)
        list(APPEND flags --bytecode)
    endif()
    if(P_SIGN_ARCHIVE)
        list(APPEND flags --sign-archive)
    endif()
    file(GLOB_RECURSE scripts CONFIGURE_DEPENDS "${src}/*.lua")
    add_custom_command(OUTPUT "${out}"
        COMMAND pack-scripts "${src}" "${out}" ${flags}
        DEPENDS pack-scripts ${scripts}
        COMMENT "Packing scripts of ${src} into ${out}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${out}")
endfunction()
