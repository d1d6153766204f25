# Warnings as errors for the product's own code. Every file compiles with
# -Wall -Wextra (top CMakeLists.txt); in the folders named as product code a
# warning also stops the build, with either compiler. The simulated board,
# the tests, the benchmarks and GoogleTest keep their warnings as warnings.
option(QORV_WARNINGS_AS_ERRORS "Stop the build on any compiler warning in the product's code" ON)

# qorv_warnings_as_errors(<folder>...)
# Gives every target compiled in these source folders, and in the folders
# below them, -Werror for its C and C++ files (not for resources: windres
# takes no warning options). Call it once every folder has been added.
function(qorv_warnings_as_errors)
    if(NOT QORV_WARNINGS_AS_ERRORS)
        return()
    endif()
    set(folders "")
    foreach(folder ${ARGN})
        get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
        list(APPEND folders ${folder})
    endforeach()
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            get_target_property(type ${target} TYPE)
            if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
                set_property(TARGET ${target} APPEND PROPERTY
                    COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
            endif()
        endforeach()
        get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${below})
    endwhile()
endfunction()
