# Version resources. The version is the project's (project(... VERSION) in
# the top CMakeLists.txt), the one number that the programs, the libraries
# and the installer carry.

set(QORV_PRODUCT_NAME "Qorv")
set(QORV_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

# qorv_add_version_resource(<target> "<file description>")
# Gives an executable or a DLL a version resource: the product name, the
# product and file version, the description and the file's own name.
function(qorv_add_version_resource target description)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(QORV_FILE_TYPE VFT_APP)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        set(QORV_FILE_TYPE VFT_DLL)
    else()
        message(FATAL_ERROR "qorv_add_version_resource: ${target} is neither a program nor a DLL")
    endif()
    # A double quote is written twice inside a resource string.
    string(REPLACE "\"" "\"\"" QORV_FILE_DESCRIPTION "${description}")
    set(QORV_TARGET_NAME ${target})
    set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc.in)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${QORV_VERSION_RC_TEMPLATE} ${stage} @ONLY)
    # The original file name comes from the target, known once generated.
    file(GENERATE OUTPUT ${rc} INPUT ${stage})
    set_source_files_properties(${rc} PROPERTIES GENERATED TRUE)
    target_sources(${target} PRIVATE ${rc})
endfunction()
