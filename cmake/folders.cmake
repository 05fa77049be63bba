# zel_add_child_folders(): adds, in name order, every child folder of the current source folder
# that holds a CMakeLists.txt. For the trees whose folders are units that come and go (tests,
# benchmarks, fuzz targets); folders without one (shared support files) are not units.
function(zel_add_child_folders)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_CURRENT_SOURCE_DIR}/*")
    list(SORT children)
    foreach(child ${children})
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()
