# Fails unless every file in SOURCES is an input of BUILD's configure step (build.ninja), so that
# a change to it makes the build configure again and remake its mended copy.
execute_process(COMMAND "${NINJA}" -C "${BUILD}" -t query build.ninja OUTPUT_VARIABLE query RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "ninja could not be asked: ${failed}")
endif()
foreach(source IN LISTS SOURCES)
    string(FIND "${query}" "${source}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${source} is mended in a copy, but the build does not configure again when it changes")
    endif()
    message(STATUS "configure input: ${source}")
endforeach()
