# Explicit warning flags for the project's own targets.
set(ZEL_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
set(ZEL_C_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wimplicit-fallthrough)

# Applies the project's warning flags to a target (C++ and C sources).
function(zel_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${ZEL_WARNING_FLAGS}>
        $<$<COMPILE_LANGUAGE:C>:${ZEL_C_WARNING_FLAGS}>)
    if(ZEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
