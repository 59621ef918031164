# Fails where an object (OBJECTS, separated by |) defines a global or weak
# function: nm's T, W or i. Its data (the passes' table of entry points,
# constant tables) may be global.
string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} -C --defined-only ${object}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REGEX MATCHALL "[^\n]* [TWi] [^\n]*" functions "${symbols}")
  foreach(f IN LISTS functions)
    string(APPEND found "\n  ${object}: ${f}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "functions other code may share:${found}")
endif()
message(STATUS "no shared functions in ${objects}")
