# GoogleTest, cross-built from Debian's sources with the project.
enable_testing()
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The test command prepares two Wine prefixes: a plain one (the default), and
# one where the simulated board is registered as the WMI locator's server.
set(QORV_BOARD_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix-board)

# qorv_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [BOARD] [PROPERTIES <name> <value> ...])
# One GoogleTest program; its cases are discovered under Wine when CTest runs.
# BOARD runs them in the prefix where the simulated board answers for WMI.
function(qorv_add_test name)
    cmake_parse_arguments(T "BOARD" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${T_LIBS})
    set(board_env "")
    if(T_BOARD)
        add_dependencies(${name} boardsim)
        set(board_env ENVIRONMENT "WINEPREFIX=${QORV_BOARD_WINEPREFIX}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 300
        PROPERTIES TIMEOUT 300 LABELS "${T_LABELS}" ${board_env} ${T_PROPERTIES})
endfunction()
