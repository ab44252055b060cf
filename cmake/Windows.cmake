# The Windows VST3 module: its version resource and its dependency manifest.
if(NOT TARGET Nimbrale_VST3)
    return()
endif()

set(NIMBRALE_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/Nimbrale.manifest")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/Nimbrale.rc.in" "${CMAKE_BINARY_DIR}/windows/Nimbrale.rc" @ONLY)
target_sources(Nimbrale_VST3 PRIVATE "${CMAKE_BINARY_DIR}/windows/Nimbrale.rc")
set_property(SOURCE "${CMAKE_BINARY_DIR}/windows/Nimbrale.rc" APPEND PROPERTY OBJECT_DEPENDS "${NIMBRALE_MANIFEST}")
