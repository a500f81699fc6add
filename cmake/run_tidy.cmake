# Lints one source file for the tidy target (checks.cmake):
#
#   cmake -DCLANG_TIDY=PATH -DBUILD_DIR=DIR -DSOURCE=FILE -P run_tidy.cmake
#
# A file that has no compile command in DIR fails: clang-tidy would guess a command from another
# file and could pass a file it never parsed as it is built. clang's count of the warnings it hid
# (those in headers outside the project) is left out; everything else clang-tidy says is shown.
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(FIND "${commands}" "\"file\": \"${SOURCE}\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "tidy: ${SOURCE} has no compile command in ${BUILD_DIR}/compile_commands.json;"
                      " the lint needs a build with the tests and the benchmark tools (the test"
                      " preset)")
endif()

execute_process(COMMAND ${CLANG_TIDY} -p ${BUILD_DIR} --quiet ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[0-9]+ warnings? generated\\.\n" "" err "${err}")
string(STRIP "${out}${err}" said)
if(said)
  message("${said}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tidy: ${SOURCE}: clang-tidy failed (${status})")
endif()
