# Cross build for the phone's processor: Debian's aarch64 cross compiler, arm64 libraries from
# Debian's multiarch packages in /usr/lib/aarch64-linux-gnu, and packages that cannot be
# installed beside their amd64 twins unpacked into a sysroot of the build tree by
# `./zel deps --arm64`. Test programs run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The zel script passes the unpacked sysroot in the environment; try_compile runs see it too.
if(NOT ZEL_ARM64_SYSROOT)
    set(ZEL_ARM64_SYSROOT "$ENV{ZEL_ARM64_SYSROOT}")
endif()
if(NOT ZEL_ARM64_SYSROOT)
    get_filename_component(ZEL_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/arm64-sysroot"
        ABSOLUTE)
endif()
set(ZEL_ARM64_SYSROOT "${ZEL_ARM64_SYSROOT}" CACHE PATH "Unpacked arm64 packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZEL_ARM64_SYSROOT)

# The unpacked sysroot comes first, so its libraries win over amd64 files that sit in
# paths without an architecture (such as /usr/lib/libtolua++5.1.a).
set(CMAKE_FIND_ROOT_PATH "${ZEL_ARM64_SYSROOT}" /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
include_directories(SYSTEM "${ZEL_ARM64_SYSROOT}/usr/include")
link_directories("${ZEL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu" "${ZEL_ARM64_SYSROOT}/usr/lib")

# pkg-config answers for arm64 only.
set(ENV{PKG_CONFIG_LIBDIR}
    "${ZEL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs run on the loader and C library of Debian's libc6:arm64 (/lib/ld-linux-aarch64.so.1);
# with the cross toolchain's own copy as prefix (-L /usr/aarch64-linux-gnu) the first thread a
# program starts never runs under qemu 7.2. qemu's default CPU "max" has the ARMv8 crypto
# extension; a test may pick another CPU with QEMU_CPU.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
