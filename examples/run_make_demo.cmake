# Builds the sample help tree with make, through examples/Makefile, and shows that make converts
# it again only when a help source changed.
#
#   cmake -DFOLIWELD=<binary> -DMAKE=<make> -DSOURCE=<examples dir> -DWORK=<scratch dir>
#         [-DTREE=<tree in it>] -P run_make_demo.cmake
#
# WORK is removed and filled anew with SOURCE (copies, depfiles and the demo scripts left out).
# Then make runs three times: the first converts the tree and writes the depfile, the second
# finds nothing to do, and the third, after an included help source was touched, converts again.
# The script fails when any run does otherwise.

foreach(variable FOLIWELD MAKE SOURCE WORK)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "run_make_demo.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT DEFINED TREE OR TREE STREQUAL "")
  set(TREE .)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SOURCE}/" DESTINATION "${WORK}"
     PATTERN "*.NEW" EXCLUDE PATTERN "*.new" EXCLUDE PATTERN "*.d" EXCLUDE
     PATTERN "run_*demo.cmake" EXCLUDE)

include("${CMAKE_CURRENT_LIST_DIR}/run_tool_in_demo.cmake")

# One run of make in WORK; `converts` tells whether it must run foliweld.
function(run_make label converts)
  run_in_work("make, ${label}" "${MAKE}" --no-print-directory "FOLIWELD=${FOLIWELD}"
              "TREE=${TREE}")
  string(FIND "${output}" "Now run TIPBUILD" converted)
  if(converts AND converted EQUAL -1)
    message(FATAL_ERROR "make did not convert the tree")
  elseif(NOT converts AND NOT converted EQUAL -1)
    message(FATAL_ERROR "make converted the tree, which had not changed")
  endif()
endfunction()

run_make("first run: the tree is converted" TRUE)
file(READ "${WORK}/${TREE}/COMV.d" depfile)
message("==== ${TREE}/COMV.d, the depfile\n${depfile}")
run_make("second run: nothing changed, nothing to do" FALSE)

# The last file that the depfile's first line names is the included source, which the Makefile
# does not name. A second's wait first, so that its new time is later than the copy's on any file
# system.
string(REGEX MATCH "^[^\n]*" rule "${depfile}")
string(REGEX MATCH "[^ ]+$" included "${rule}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
file(TOUCH "${WORK}/${included}")
run_make("third run: ${included} was touched, the tree is converted again" TRUE)
