# Makes the Debian package of a build and checks it with lintian:
#
#   cmake -DCPACK=<cpack> -DBUILD_DIR=<build> [-DLINTIAN=<lintian>] -P make_deb.cmake
#
# The package is made afresh (an older one is removed first). lintian's errors and warnings fail
# the step; without lintian the package is made and the step says how to get the check.
foreach(variable CPACK BUILD_DIR)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "make_deb.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB old_packages "${BUILD_DIR}/*.deb")
if(old_packages)
  file(REMOVE ${old_packages})
endif()
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "deb: cpack failed")
endif()
file(GLOB packages "${BUILD_DIR}/*.deb")
if(NOT packages)
  message(FATAL_ERROR "deb: cpack made no package")
endif()

if("${LINTIAN}" STREQUAL "" OR LINTIAN MATCHES "NOTFOUND$")
  message(STATUS "deb: made ${packages}; lintian is not installed, so it is not checked "
                 "(apt-get install lintian)")
  return()
endif()
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning ${packages} RESULT_VARIABLE verdict)
if(NOT verdict EQUAL 0)
  message(FATAL_ERROR "deb: lintian finds errors or warnings in ${packages}")
endif()
message(STATUS "deb: made ${packages}; lintian finds no error and no warning")
