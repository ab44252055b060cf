# The Windows VST3 module: its version resource and its dependency manifest.
if(NOT TARGET Nimbrale_VST3)
    return()
endif()

set(NIMBRALE_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/Nimbrale.manifest")
configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/Nimbrale.rc.in" "${CMAKE_BINARY_DIR}/windows/Nimbrale.rc" @ONLY)
target_sources(Nimbrale_VST3 PRIVATE "${CMAKE_BINARY_DIR}/windows/Nimbrale.rc")
set_property(SOURCE "${CMAKE_BINARY_DIR}/windows/Nimbrale.rc" APPEND PROPERTY OBJECT_DEPENDS "${NIMBRALE_MANIFEST}")

# What Windows users download: a zip of the bundle and an installer (NSIS), in windows-package/.
find_program(NIMBRALE_MAKENSIS makensis REQUIRED)
set(NIMBRALE_WINDOWS_PACKAGES "${CMAKE_BINARY_DIR}/windows-package")
set(NIMBRALE_WINDOWS_INSTALLER "${NIMBRALE_WINDOWS_PACKAGES}/Nimbrale-${PROJECT_VERSION}-windows-x86_64-setup.exe")
add_custom_command(
    OUTPUT "${NIMBRALE_WINDOWS_INSTALLER}" "${NIMBRALE_WINDOWS_PACKAGES}/Nimbrale-${PROJECT_VERSION}-windows-x86_64.zip"
    COMMAND "${CMAKE_COMMAND}" "-DMODULE=$<TARGET_FILE:Nimbrale_VST3>" "-DSTRIP=${CMAKE_STRIP}"
            "-DMAKENSIS=${NIMBRALE_MAKENSIS}" "-DNSI=${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi"
            "-DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE" "-DCOPYRIGHT=${PROJECT_SOURCE_DIR}/packaging/copyright"
            "-DVERSION=${PROJECT_VERSION}" "-DOUT=${NIMBRALE_WINDOWS_PACKAGES}"
            -P "${PROJECT_SOURCE_DIR}/cmake/WindowsPackages.cmake"
    DEPENDS Nimbrale_VST3 "${PROJECT_SOURCE_DIR}/cmake/WindowsPackages.cmake"
            "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi" "${PROJECT_SOURCE_DIR}/LICENSE"
            "${PROJECT_SOURCE_DIR}/packaging/copyright"
    COMMENT "Windows zip and installer"
    VERBATIM)
add_custom_target(nimbrale-windows-packages ALL DEPENDS "${NIMBRALE_WINDOWS_INSTALLER}")
