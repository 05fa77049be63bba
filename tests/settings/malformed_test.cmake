# A setting of the wrong form must stop the configuration with a message naming it.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja -DZEL_PACKET_IV=xyz
    RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${WORK_DIR}")
if(configured EQUAL 0)
    message(FATAL_ERROR "configure accepted a malformed ZEL_PACKET_IV")
endif()
string(FIND "${errors}" "ZEL_PACKET_IV must be 32 hexadecimal digits" at)
if(at EQUAL -1)
    message(FATAL_ERROR "unexpected message:\n${errors}")
endif()
