# Application manifests. Every program the product builds carries one, made
# from one template (program.manifest.in): it runs as invoker and names
# Windows 7 to 11 as supported, so that Windows gives it no compatibility
# shims (GetVersionEx answers the true version).

set(QORV_MANIFEST_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/program.manifest.in)
set(QORV_MANIFEST_WINDOWS_PART ${CMAKE_CURRENT_LIST_DIR}/program-windows.manifest.part)

# qorv_add_manifest(<target> [WINDOWS])
# Gives a program its manifest as resource 1 of type RT_MANIFEST (24), the
# one the loader reads for an .exe. WINDOWS, for a program that shows
# windows or message boxes: common controls 6, and the DPI decision
# (written in program-windows.manifest.part).
function(qorv_add_manifest target)
    cmake_parse_arguments(M "WINDOWS" "" "" ${ARGN})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
        message(FATAL_ERROR "qorv_add_manifest: ${target} is not a program")
    endif()
    set(QORV_MANIFEST_TARGET ${target})
    set(QORV_MANIFEST_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
    set(QORV_MANIFEST_WINDOWS "")
    if(M_WINDOWS)
        file(READ ${QORV_MANIFEST_WINDOWS_PART} QORV_MANIFEST_WINDOWS)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QORV_MANIFEST_WINDOWS_PART})
    endif()
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
    configure_file(${QORV_MANIFEST_TEMPLATE} ${manifest} @ONLY)
    file(CONFIGURE OUTPUT ${rc}
        CONTENT "// The application manifest of ${target}, made by qorv_add_manifest.\n1 24 \"${manifest}\"\n")
    # windres reads the manifest while it compiles the .rc.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
    target_sources(${target} PRIVATE ${rc})
endfunction()
