# Compiles through ccache when it is installed, with one cache for every configuration and
# checkout: paths below the source folder are hashed relative to it, and the build folder is
# left out of the hash, so a fresh clone hits what another checkout compiled.
option(ZEL_CCACHE "Compile through ccache when it is installed" ON)
find_program(ZEL_CCACHE_PROGRAM ccache)
if(ZEL_CCACHE AND ZEL_CCACHE_PROGRAM)
    # ccache 4.7 reads its settings from the environment only, hence cmake -E env.
    set(_zel_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        CCACHE_NOHASHDIR=1 "${ZEL_CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_zel_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_zel_launcher})
endif()
