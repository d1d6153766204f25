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
    # In the same compatibility context as the programs it tests.
    qorv_add_manifest(${name})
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

# qorv_add_board_prefix(<test name> <fixture> <prefix dir> <label>)
# A Wine prefix of a group of tests' own where boardsim.dll serves the WMI
# locator (tests/support/board_prefix.sh): <test name>_start sets up the
# fixture, keeping the prefix's wineserver, and <test name>_stop ends it.
function(qorv_add_board_prefix test fixture prefix label)
    set(script ${CMAKE_SOURCE_DIR}/tests/support/board_prefix.sh)
    add_test(NAME ${test}_start COMMAND bash ${script} start ${prefix} $<TARGET_FILE:boardsim> ${CMAKE_SOURCE_DIR})
    add_test(NAME ${test}_stop COMMAND bash ${script} stop ${prefix})
    set_tests_properties(${test}_start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 600 LABELS ${label})
    set_tests_properties(${test}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS ${label})
endfunction()
