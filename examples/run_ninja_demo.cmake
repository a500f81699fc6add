# Builds the sample help tree and the one written the Linux way with ninja, through
# examples/build.ninja and the depfiles it records (deps = gcc), and shows that ninja converts a
# tree again only when one of its help sources changed.
#
#   cmake -DFOLIWELD=<binary> -DNINJA=<ninja> -DSOURCE=<examples dir> -DWORK=<scratch dir>
#         -P run_ninja_demo.cmake
#
# WORK is removed and filled anew with SOURCE (copies, depfiles, ninja's records and the demo
# scripts left out), and build.ninja there is given FOLIWELD. Then ninja runs three times: the
# first converts both trees, the second finds nothing to do, and the third, after an included
# help source of the sample tree was touched, converts that tree alone. The script fails when any
# run does otherwise.

foreach(variable FOLIWELD NINJA SOURCE WORK)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "run_ninja_demo.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${SOURCE}/" DESTINATION "${WORK}"
     PATTERN "*.NEW" EXCLUDE PATTERN "*.new" EXCLUDE PATTERN "*.d" EXCLUDE
     PATTERN ".ninja_*" EXCLUDE PATTERN "run_*demo.cmake" EXCLUDE)

# The binary as the command's first word: "$" escaped for ninja, quoted for the shell.
file(READ "${WORK}/build.ninja" build)
string(REPLACE "$" "$$" binary "${FOLIWELD}")
string(REPLACE "\nfoliweld = foliweld\n" "\nfoliweld = '${binary}'\n" build "${build}")
file(WRITE "${WORK}/build.ninja" "${build}")

include("${CMAKE_CURRENT_LIST_DIR}/run_tool_in_demo.cmake")

# One run of ninja in WORK, which must convert `converts` trees.
function(run_ninja label converts)
  run_in_work("ninja, ${label}" "${NINJA}")
  string(REGEX MATCHALL "Now run TIPBUILD" converted "${output}")
  list(LENGTH converted count)
  if(NOT count EQUAL converts)
    message(FATAL_ERROR "ninja converted ${count} trees, not ${converts}")
  endif()
endfunction()

run_ninja("first run: both trees are converted" 2)
execute_process(COMMAND "${NINJA}" -t deps WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE deps)
message("==== ninja -t deps, what ninja recorded of the depfiles\n${deps}")
run_ninja("second run: nothing changed, nothing to do" 0)

# A second's wait first, so that the new time is later than the copy's on any file system.
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
file(TOUCH "${WORK}/Topics/More.txt")
run_ninja("third run: Topics/More.txt was touched, its tree is converted again" 1)
