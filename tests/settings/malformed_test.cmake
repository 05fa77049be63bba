# A setting of the wrong form must stop the configuration with a message naming it.
foreach(setting
        "ZEL_PACKET_IV=xyz|ZEL_PACKET_IV must be 32 hexadecimal digits"
        "ZEL_UPDATE_PUBLIC_KEY=9addd3aa27fb56da332b1d35696e93361a7833e05676e7e49dc53831c8d23e|ZEL_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits"
        "ZEL_IMAGE_MAX_BYTES=64MiB|ZEL_IMAGE_MAX_BYTES must be a positive whole number of bytes")
    string(REPLACE "|" ";" parts "${setting}")
    list(GET parts 0 value)
    list(GET parts 1 message)
    file(REMOVE_RECURSE "${WORK_DIR}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja "-D${value}"
        RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
    file(REMOVE_RECURSE "${WORK_DIR}")
    if(configured EQUAL 0)
        message(FATAL_ERROR "configure accepted a malformed ${value}")
    endif()
    string(FIND "${errors}" "${message}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "unexpected message for ${value}:\n${errors}")
    endif()
endforeach()
