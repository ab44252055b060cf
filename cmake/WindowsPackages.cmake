# Writes what Windows users download: the VST3 bundle with its module stripped of debug information
# and symbols (a DLL is linked by its export table) and its moduleinfo.json, as a zip and inside an installer. Run as a
# script (cmake -P) with MODULE, STRIP, MAKENSIS, NSI, LICENSE, VERSION and OUT set.
set(stage "${OUT}/stage")
set(bundle "${stage}/Nimbrale.vst3")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${bundle}/Contents/x86_64-win")
execute_process(COMMAND "${STRIP}" --strip-all -o "${bundle}/Contents/x86_64-win/Nimbrale.vst3" "${MODULE}"
    COMMAND_ERROR_IS_FATAL ANY)
# The bundle's moduleinfo.json, written from the module after its build.
get_filename_component(module_dir "${MODULE}" DIRECTORY)
file(COPY "${module_dir}/../Resources/moduleinfo.json" DESTINATION "${bundle}/Contents/Resources")

set(zip "${OUT}/Nimbrale-${VERSION}-windows-x86_64.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip Nimbrale.vst3
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)

file(SIZE "${bundle}/Contents/x86_64-win/Nimbrale.vst3" bytes)
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
set(installer "${OUT}/Nimbrale-${VERSION}-windows-x86_64-setup.exe")
execute_process(COMMAND "${MAKENSIS}" -V2 -NOCD "-DVERSION=${VERSION}" "-DBUNDLE=${bundle}" "-DLICENSE=${LICENSE}"
    "-DOUTFILE=${installer}" "-DSIZE_KB=${kilobytes}" "${NSI}" COMMAND_ERROR_IS_FATAL ANY)
