# Mends to the framework's own files, for faults its later versions fixed (or that it still has)
# and that reach this plug-in. Each mend replaces one piece of the framework's text with another,
# in a copy made at configure time under build/framework-mends, and only where the old text is
# found: another version of the framework is compiled as it is. The copies are remade whenever
# the framework's files change (a package update), as they are configure dependencies.

# nimbrale_mended_copy(SOURCE COPY OUT_APPLIED [OLD_VAR NEW_VAR]...): writes COPY from SOURCE with
# the text in each OLD_VAR replaced by the text in NEW_VAR (variables, since code holds ';');
# OUT_APPLIED lists the OLD_VARs that were found.
function(nimbrale_mended_copy source copy out_applied)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    set_property(GLOBAL APPEND PROPERTY NIMBRALE_MENDED_SOURCES "${source}")
    file(READ "${source}" text)
    set(applied "")
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs old new)
        string(FIND "${text}" "${${old}}" at)
        if(NOT at EQUAL -1)
            string(REPLACE "${${old}}" "${${new}}" text "${text}")
            list(APPEND applied ${old})
        endif()
    endwhile()
    file(WRITE "${copy}.new" "${text}")
    configure_file("${copy}.new" "${copy}" COPYONLY)
    set(${out_applied} "${applied}" PARENT_SCOPE)
endfunction()

set(NIMBRALE_MENDS_DIR "${CMAKE_BINARY_DIR}/framework-mends")

# The mends, by the framework's module they mend.
include("${CMAKE_CURRENT_LIST_DIR}/mends/Vst3Client.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/mends/Events.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/mends/GuiBasics.cmake")
