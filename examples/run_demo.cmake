# Runs FOLIWELD on a scratch copy of the sample help tree and shows what it did.
#
#   cmake -DFOLIWELD=<binary> -DSOURCE=<help tree> -DWORK=<scratch dir> [-DLEAVE_OUT=<name>]
#         -P run_demo.cmake
#
# WORK is removed and filled anew with the tree from SOURCE (copies and depfiles left by earlier
# runs, the demo scripts, the Makefile, build.ninja and any entry named LEAVE_OUT excluded: the
# sample tree leaves out the tree written the Linux way that lies inside it), FOLIWELD runs there,
# and the console output and every .NEW copy it wrote are printed. Then FOLIWELD converts the tree
# once more with its copies written into a build directory of their own (-o build), which must
# hold the same copies. The script fails when FOLIWELD ends with an exit code other than 0, or the
# two sets of copies differ.

foreach(variable FOLIWELD SOURCE WORK)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "run_demo.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(left_out PATTERN "*.NEW" EXCLUDE PATTERN "*.new" EXCLUDE PATTERN "run_*demo.cmake" EXCLUDE
             PATTERN "Makefile" EXCLUDE PATTERN "build.ninja" EXCLUDE PATTERN "*.d" EXCLUDE)
if(DEFINED LEAVE_OUT AND NOT LEAVE_OUT STREQUAL "")
  list(APPEND left_out PATTERN "${LEAVE_OUT}" EXCLUDE)
endif()
file(COPY "${SOURCE}/" DESTINATION "${WORK}" ${left_out})

execute_process(
  COMMAND "${FOLIWELD}"
  WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE console
  ERROR_VARIABLE errors
  RESULT_VARIABLE exit_code)

# On the console every line ends with CR LF, and the progress line is rewritten in place after a
# lone CR. Both are shown here as text, so that the output reads the same in a log.
string(REPLACE "\r\n" "\n" shown "${console}")
string(REPLACE "\r" "<CR>" shown "${shown}")
message("==== Console output of foliweld in ${WORK}")
message("     (lines end with CR LF; <CR> marks a lone CR, after which the progress line is")
message("      written over in place)")
message("${shown}")
if(NOT errors STREQUAL "")
  message("==== Standard error\n${errors}")
endif()
message("==== Exit code: ${exit_code}")

# Every copy that the run wrote, the top-level one first.
file(GLOB_RECURSE copies RELATIVE "${WORK}" "${WORK}/*.NEW")
list(SORT copies)
list(REMOVE_ITEM copies "COMV.NEW")
if(EXISTS "${WORK}/COMV.NEW")
  list(PREPEND copies "COMV.NEW")
endif()
foreach(copy IN LISTS copies)
  file(READ "${WORK}/${copy}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  message("==== ${copy} (lines end with CR LF)\n${text}")
endforeach()

if(NOT exit_code STREQUAL "0")
  message(FATAL_ERROR "foliweld ended with exit code ${exit_code}")
endif()
if(NOT EXISTS "${WORK}/COMV.NEW")
  message(FATAL_ERROR "foliweld wrote no COMV.NEW")
endif()

# The same tree converted into a build directory: the copies below it, in their sources'
# directories, the same bytes as the copies beside the sources.
execute_process(
  COMMAND "${FOLIWELD}" -q -o build
  WORKING_DIRECTORY "${WORK}"
  OUTPUT_QUIET
  RESULT_VARIABLE exit_code)
file(GLOB_RECURSE built RELATIVE "${WORK}/build" "${WORK}/build/*.NEW")
list(SORT built)
message("==== foliweld -q -o build (exit code ${exit_code}) wrote below build/: ${built}")
if(NOT exit_code STREQUAL "0")
  message(FATAL_ERROR "foliweld -o build ended with exit code ${exit_code}")
endif()
list(SORT copies)
if(NOT built STREQUAL copies)
  message(FATAL_ERROR "the copies below build/ are not those beside the sources: ${copies}")
endif()
foreach(copy IN LISTS copies)
  file(READ "${WORK}/${copy}" beside HEX)
  file(READ "${WORK}/build/${copy}" below HEX)
  if(NOT beside STREQUAL below)
    message(FATAL_ERROR "build/${copy} differs from ${copy}")
  endif()
endforeach()
