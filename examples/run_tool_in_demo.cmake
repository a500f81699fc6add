# What the demos that build the sample trees share (included by run_make_demo.cmake,
# run_ninja_demo.cmake and run_build_demo.cmake): one command run in WORK.

# Runs the command ARGN in WORK and shows what it wrote under `label` (a lone CR of a progress
# line left out); fails unless it ends with 0. Its standard output goes to `output`.
function(run_in_work label)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out
                  ERROR_VARIABLE err RESULT_VARIABLE exit_code)
  string(REPLACE "\r" "" shown "${out}${err}")
  message("==== ${label} (exit code ${exit_code})\n${shown}")
  if(NOT exit_code STREQUAL "0")
    message(FATAL_ERROR "${label} ended with exit code ${exit_code}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()
