# Installs Nimbrale where Linux hosts and desktops look for it, and packages the same tree as a
# Debian package and a tarball (CPack). Plug-in folders are lib/vst3 and lib/lv2 under the prefix,
# whatever the platform's library folder: that is where hosts search.
include(GNUInstallDirs)

set(NIMBRALE_RELEASE_DATE "2026-12-14")
set(NIMBRALE_CHANGELOG_DATE "Mon, 14 Dec 2026 12:00:00 +0000")

get_target_property(nimbrale_vst3_bundle Nimbrale_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(nimbrale_lv2_bundle Nimbrale_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(nimbrale_standalone Nimbrale_Standalone JUCE_PLUGIN_ARTEFACT_FILE)
foreach(path IN ITEMS nimbrale_vst3_bundle nimbrale_lv2_bundle nimbrale_standalone)
    string(REPLACE "$<CONFIG>" "${CMAKE_BUILD_TYPE}" ${path} "${${path}}")
endforeach()

set(nimbrale_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY "${nimbrale_vst3_bundle}" DESTINATION lib/vst3
    FILE_PERMISSIONS ${nimbrale_library_permissions})
install(DIRECTORY "${nimbrale_lv2_bundle}" DESTINATION lib/lv2
    FILE_PERMISSIONS ${nimbrale_library_permissions})
install(PROGRAMS "${nimbrale_standalone}" DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME nimbrale)
install(TARGETS nimbrale-render nimbrale-demo-clip RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# What install(TARGETS) strips by itself (cmake --install --strip, CPack) is stripped here for the
# bundles and the Standalone too.
install(CODE "set(nimbrale_strip \"${CMAKE_STRIP}\")")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        foreach(file IN ITEMS "lib/vst3/Nimbrale.vst3/Contents/x86_64-linux/Nimbrale.so"
                              "lib/lv2/Nimbrale.lv2/libNimbrale.so" "bin/nimbrale")
            set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
            if(EXISTS "${path}")
                execute_process(COMMAND "${nimbrale_strip}" --strip-unneeded --remove-section=.comment
                                        --remove-section=.note "${path}" RESULT_VARIABLE failed)
                if(failed)
                    message(FATAL_ERROR "could not strip ${path}")
                endif()
            endif()
        endforeach()
    endif()
]])

# The desktop's entry, icons and AppStream description of the Standalone.
install(FILES packaging/com.quillmoth.nimbrale.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
configure_file(packaging/com.quillmoth.nimbrale.metainfo.xml.in
    "${CMAKE_BINARY_DIR}/packaging/com.quillmoth.nimbrale.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/com.quillmoth.nimbrale.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES "Resources/icons/nimbrale-${size}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME nimbrale.png)
endforeach()

# Manual pages: the tools' from their --help (help2man), the Standalone's written by hand.
find_program(NIMBRALE_HELP2MAN help2man REQUIRED)
find_program(NIMBRALE_GZIP gzip REQUIRED)
set(nimbrale_man_dir "${CMAKE_BINARY_DIR}/man")
set(nimbrale_man_pages "")
foreach(tool_and_name IN ITEMS "nimbrale-render|render audio files through the Nimbrale effect, offline"
                               "nimbrale-demo-clip|write the Nimbrale demonstration clip")
    string(REPLACE "|" ";" tool_and_name "${tool_and_name}")
    list(GET tool_and_name 0 tool)
    list(GET tool_and_name 1 name)
    add_custom_command(OUTPUT "${nimbrale_man_dir}/${tool}.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${nimbrale_man_dir}"
        COMMAND "${NIMBRALE_HELP2MAN}" --no-info --no-discard-stderr "--version-string=${PROJECT_VERSION}"
                "--name=${name}" "--output=${nimbrale_man_dir}/${tool}.1" "$<TARGET_FILE:${tool}>"
        COMMAND "${NIMBRALE_GZIP}" -9nf "${nimbrale_man_dir}/${tool}.1"
        DEPENDS ${tool}
        COMMENT "Writing the manual page of ${tool}"
        VERBATIM)
    list(APPEND nimbrale_man_pages "${nimbrale_man_dir}/${tool}.1.gz")
endforeach()
add_custom_command(OUTPUT "${nimbrale_man_dir}/nimbrale.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${nimbrale_man_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_SOURCE_DIR}/packaging/nimbrale.1" "${nimbrale_man_dir}/nimbrale.1"
    COMMAND "${NIMBRALE_GZIP}" -9nf "${nimbrale_man_dir}/nimbrale.1"
    DEPENDS packaging/nimbrale.1
    VERBATIM)
list(APPEND nimbrale_man_pages "${nimbrale_man_dir}/nimbrale.1.gz")

# The package's documentation: the copyright file and a changelog, compressed as Debian has it.
set(nimbrale_doc_dir "${CMAKE_BINARY_DIR}/packaging/doc")
configure_file(packaging/changelog.in "${nimbrale_doc_dir}/changelog" @ONLY)
add_custom_command(OUTPUT "${nimbrale_doc_dir}/changelog.gz"
    COMMAND "${NIMBRALE_GZIP}" -9nkf "${nimbrale_doc_dir}/changelog"
    DEPENDS "${nimbrale_doc_dir}/changelog"
    VERBATIM)
add_custom_target(nimbrale_install_files ALL DEPENDS ${nimbrale_man_pages} "${nimbrale_doc_dir}/changelog.gz")
install(FILES ${nimbrale_man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES packaging/copyright "${nimbrale_doc_dir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/nimbrale")

# Packages.
set(CPACK_PACKAGE_NAME nimbrale)
set(CPACK_PACKAGE_VENDOR Quillmoth)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Quillmoth <packages@quillmoth.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo chorus, flanger and ping-pong delay (VST3, LV2, standalone)")
set(CPACK_PACKAGE_DESCRIPTION "Nimbrale runs a chorus or flanger and a ping-pong delay on stereo audio, in
one of eight routings, with knobs that can follow the input level or an LFO
and ten presets. This package holds the VST3 and LV2 plug-ins, the
standalone application (JACK or ALSA) and nimbrale-render, which renders
audio files through the effect offline.")
set(CPACK_PACKAGE_FILE_NAME "nimbrale-${PROJECT_VERSION}-linux-x86_64")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/out/;/\\\\.git/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmoth.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens the X11 libraries at run time (the Standalone's window, the plug-ins'
# editors), where dpkg-shlibdeps cannot see them; they are named here, and merged with what it
# computes. JACK too is opened at run time, only when the user chooses it: recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/CPackPerGenerator.cmake")
include(CPack)
