# Builds the sample help tree with the CMake project in examples/cmake or the Meson project in
# examples/meson, in a scratch copy of the tree, and shows that the build converts it again only
# when a help source changed, writing nothing into the tree itself.
#
#   cmake -DFOLIWELD=<binary> -DSOURCE=<examples dir> -DWORK=<scratch dir> -DKIND=cmake|meson
#         [-DMESON=<meson>] -P run_build_demo.cmake
#
# WORK is removed and filled anew: WORK/tree gets SOURCE (copies and depfiles left out), WORK/build
# is the build directory. The build runs three times: the first converts the tree, the second
# finds nothing to do, and the third, after an included help source was touched, converts again.
# The script fails when a build does otherwise, or when a copy lands in the tree. Without meson,
# the Meson build says that it is skipped.

foreach(variable FOLIWELD SOURCE WORK KIND)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "run_build_demo.cmake needs -D${variable}=...")
  endif()
endforeach()
if(KIND STREQUAL "meson" AND (NOT DEFINED MESON OR MESON STREQUAL "" OR MESON MATCHES "NOTFOUND"))
  message("meson is not installed: the Meson build is skipped")
  return()
endif()

set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${tree}")
file(COPY "${SOURCE}/" DESTINATION "${tree}"
     PATTERN "*.NEW" EXCLUDE PATTERN "*.new" EXCLUDE PATTERN "*.d" EXCLUDE)

include("${CMAKE_CURRENT_LIST_DIR}/run_tool_in_demo.cmake")

# One build; `converts` tells whether it must run foliweld.
function(build label converts)
  if(KIND STREQUAL "cmake")
    run_in_work("cmake --build, ${label}" "${CMAKE_COMMAND}" --build "${build}")
    set(ran "Adding manual page references")
  else()
    run_in_work("meson compile, ${label}" "${MESON}" compile -C "${build}")
    set(ran "Generating help_tree")
  endif()
  string(FIND "${output}" "${ran}" converted)
  if(converts AND converted EQUAL -1)
    message(FATAL_ERROR "the build did not convert the tree")
  elseif(NOT converts AND NOT converted EQUAL -1)
    message(FATAL_ERROR "the build converted the tree, which had not changed")
  endif()
endfunction()

if(KIND STREQUAL "cmake")
  run_in_work("cmake, configure" "${CMAKE_COMMAND}" -S "${tree}/cmake" -B "${build}" -G Ninja
      "-DFOLIWELD=${FOLIWELD}")
  set(copies "${build}/help")
else()
  run_in_work("meson setup" "${MESON}" setup "${build}" "${tree}/meson" "-Dfoliweld=${FOLIWELD}")
  set(copies "${build}")
endif()

build("first build: the tree is converted" TRUE)
foreach(copy COMV.NEW Topics/MORE.NEW)
  if(NOT EXISTS "${copies}/${copy}")
    message(FATAL_ERROR "the build wrote no ${copies}/${copy}")
  endif()
endforeach()
file(GLOB_RECURSE in_tree "${tree}/*.NEW")
if(in_tree)
  message(FATAL_ERROR "the build wrote into the tree: ${in_tree}")
endif()
build("second build: nothing changed, nothing to do" FALSE)
# A second's wait first, so that the source's new time is later than the copy's on any file
# system.
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
file(TOUCH "${tree}/Topics/More.txt")
build("third build: Topics/More.txt was touched, the tree is converted again" TRUE)
