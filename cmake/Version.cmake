# The version of every product comes from project(Tolvane VERSION ...): a generated header for
# the resources and the window (target tolvane_version), the man page with its version.
set(TOLVANE_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR}")
foreach(part MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        string(APPEND TOLVANE_VERSION_NUMBERS ", 0")
    else()
        string(APPEND TOLVANE_VERSION_NUMBERS ", ${PROJECT_VERSION_${part}}")
    endif()
endforeach()
set(TOLVANE_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TolvaneVersion.h.in ${TOLVANE_GENERATED}/TolvaneVersion.h
               @ONLY)
add_library(tolvane_version INTERFACE)
target_include_directories(tolvane_version INTERFACE ${TOLVANE_GENERATED})
