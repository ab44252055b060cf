# Writes what Windows users download: the VST3 bundle with its module stripped of debug information
# and symbols (a DLL is linked by its export table) and its moduleinfo.json, as a zip and inside an installer. Run as a
# script (cmake -P) with MODULE, STRIP, MAKENSIS, NSI, LICENSE, COPYRIGHT, VERSION and OUT set. The bundle
# carries the licence, the copyright notices and where the source is.
set(stage "${OUT}/stage")
set(bundle "${stage}/Nimbrale.vst3")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${bundle}/Contents/x86_64-win")
execute_process(COMMAND "${STRIP}" --strip-all -o "${bundle}/Contents/x86_64-win/Nimbrale.vst3" "${MODULE}"
    COMMAND_ERROR_IS_FATAL ANY)
# The bundle's moduleinfo.json, written from the module after its build.
get_filename_component(module_dir "${MODULE}" DIRECTORY)
file(COPY "${module_dir}/../Resources/moduleinfo.json" DESTINATION "${bundle}/Contents/Resources")
# The licence, every notice of what is built in, and where the source is: the module is GPL-3 object
# code, and goes nowhere without them (in the zip and, within the bundle, installed with it).
configure_file("${LICENSE}" "${bundle}/Contents/Resources/LICENSE.txt" COPYONLY)
configure_file("${COPYRIGHT}" "${bundle}/Contents/Resources/copyright.txt" COPYONLY)
file(WRITE "${bundle}/Contents/Resources/SOURCE.txt"
"Nimbrale ${VERSION} is free software under the GNU General Public License, version 3 or later
(LICENSE.txt). copyright.txt names every part built into this module, with its licence and notice.

The complete corresponding source of this build, with the scripts that build it and the sources of
the framework and the libraries built into it, is available from Quillmoth at
https://quillmoth.example/ ; Quillmoth also offers it, for three years from the day you received
this module and to anyone who has it, on a medium customarily used for software interchange, for
no more than the cost of making the copy.
")

set(zip "${OUT}/Nimbrale-${VERSION}-windows-x86_64.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip Nimbrale.vst3
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)

file(SIZE "${bundle}/Contents/x86_64-win/Nimbrale.vst3" bytes)
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
set(installer "${OUT}/Nimbrale-${VERSION}-windows-x86_64-setup.exe")
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD "-DVERSION=${VERSION}" "-DBUNDLE=${bundle}" "-DLICENSE=${LICENSE}"
    "-DOUTFILE=${installer}" "-DSIZE_KB=${kilobytes}" "${NSI}" COMMAND_ERROR_IS_FATAL ANY)
