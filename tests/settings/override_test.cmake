# Configures the project with overridden settings in a scratch tree and checks that the
# compiled code sees them, quotes and backslashes included.
file(REMOVE_RECURSE "${WORK_DIR}")
set(key [[Ab"cd\efghijklmn]])
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja
            -DZEL_BUILD_BENCH=OFF
            "-DZEL_SCRIPT_KEY=${key}"
            -DZEL_SCRIPT_SIGN=OverriddenSign16
            -DZEL_PACKET_KEY=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeAB
            -DZEL_PACKET_IV=ffeeddccbbaa99887766554433221100
            -DZEL_PUSH_FALLBACK_CLIENT_ID=0123456789abcdef0123456789abcdef
            -DZEL_UPDATE_PUBLIC_KEY=00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff
            -DZEL_HTTP_MAX_BYTES=1048576
            -DZEL_IMAGE_MAX_BYTES=4194304
    RESULT_VARIABLE configured OUTPUT_QUIET)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "configure with overrides failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK_DIR}" --target settings_probe
    RESULT_VARIABLE built OUTPUT_QUIET)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "building the probe failed")
endif()
execute_process(COMMAND "${WORK_DIR}/tests/settings/settings_probe" OUTPUT_VARIABLE printed)
foreach(expected
        "ZEL_SCRIPT_KEY=${key}\n"
        "ZEL_SCRIPT_SIGN=OverriddenSign16\n"
        "ZEL_PACKET_KEY=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeAB\n"
        "ZEL_PACKET_IV=ffeeddccbbaa99887766554433221100\n"
        "ZEL_PUSH_FALLBACK_CLIENT_ID=0123456789abcdef0123456789abcdef\n"
        "ZEL_UPDATE_PUBLIC_KEY=00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff\n"
        "ZEL_HTTP_MAX_BYTES=1048576\n"
        "ZEL_IMAGE_MAX_BYTES=4194304\n"
        "PACKET_KEY_BYTES=32 first=00 last=ab\n"
        "PACKET_IV_BYTES=16 first=ff last=00\n")
    string(FIND "${printed}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "expected '${expected}' in:\n${printed}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
