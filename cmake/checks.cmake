# The format and the lint of every C++ file of the project (src, tests, bench and fuzz), as build
# targets that CI builds:
#
#   check_format   fails, naming the places, when clang-format would change a file
#   format         rewrites the files as clang-format lays them out
#   tidy           clang-tidy (the checks of .clang-tidy, findings as errors) on every source file,
#                  several at a time, with the compile commands of this build: it needs the tests
#                  and the benchmark tools in the build (the test preset), so that each file has one
#
# A check never passes unchecked: where clang-format or clang-tidy is missing, its target fails with
# a message. Each is the one the PATH names, as in a shell.

set(checked_dirs src tests bench fuzz)
list(TRANSFORM checked_dirs PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE roots)
list(TRANSFORM roots APPEND /*.cc OUTPUT_VARIABLE cc_patterns)
list(TRANSFORM roots APPEND /*.h OUTPUT_VARIABLE h_patterns)
file(GLOB_RECURSE checked_sources CONFIGURE_DEPENDS ${cc_patterns})
file(GLOB_RECURSE checked_headers CONFIGURE_DEPENDS ${h_patterns})
list(SORT checked_sources)
# clang-format is given the names relative to the project, for shorter commands.
set(checked_files)
foreach(file ${checked_sources} ${checked_headers})
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
  list(APPEND checked_files ${name})
endforeach()
list(SORT checked_files)

# A target that only says what is missing, and fails.
function(foliweld_missing_tool target tool)
  add_custom_target(${target}
    COMMAND ${CMAKE_COMMAND} -E echo
            "${target}: ${tool} is missing (Debian package ${tool}); this check cannot run"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endfunction()

find_program(FOLIWELD_CLANG_FORMAT clang-format PATHS ENV PATH NO_DEFAULT_PATH)
if(FOLIWELD_CLANG_FORMAT)
  add_custom_target(check_format
    COMMAND ${FOLIWELD_CLANG_FORMAT} --dry-run -Werror ${checked_files}
    COMMAND ${CMAKE_COMMAND} -E echo "format: clean"
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Checking the format of the sources"
    VERBATIM)
  add_custom_target(format
    COMMAND ${FOLIWELD_CLANG_FORMAT} -i ${checked_files}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Formatting the sources"
    VERBATIM)
else()
  foliweld_missing_tool(check_format clang-format)
  foliweld_missing_tool(format clang-format)
endif()

# One command for each source file, none with a file of its own, so that every build of the target
# lints every file again (a header's change reaches the files that include it) and the build tool
# runs them in parallel.
find_program(FOLIWELD_CLANG_TIDY clang-tidy PATHS ENV PATH NO_DEFAULT_PATH)
if(FOLIWELD_CLANG_TIDY)
  set(linted)
  foreach(source ${checked_sources})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
    set(mark ${PROJECT_BINARY_DIR}/tidy/${name})
    add_custom_command(OUTPUT ${mark}
      COMMAND ${CMAKE_COMMAND} -DCLANG_TIDY=${FOLIWELD_CLANG_TIDY} -DBUILD_DIR=${PROJECT_BINARY_DIR}
              -DSOURCE=${source} -P ${PROJECT_SOURCE_DIR}/cmake/run_tidy.cmake
      COMMENT "clang-tidy ${name}"
      VERBATIM)
    list(APPEND linted ${mark})
  endforeach()
  set_source_files_properties(${linted} PROPERTIES SYMBOLIC TRUE)
  list(LENGTH linted count)
  add_custom_target(tidy
    COMMAND ${CMAKE_COMMAND} -E echo "lint: clean (${count} files)"
    DEPENDS ${linted}
    VERBATIM)
else()
  foliweld_missing_tool(tidy clang-tidy)
endif()
