# SPDX-License-Identifier: MIT
# The bundle that the common autograding service takes:
#   cmake --build build --target autograder
# writes build/linprobe-autograder.zip with setup.sh and run_autograder at
# its root, beside linprobe (static, Linux x86-64) and linprobe-check.  A
# teacher's own scenarios and their weights.txt go in with
# -DLINPROBE_AUTOGRADER_SCENARIOS=DIR.
set(LINPROBE_AUTOGRADER_SCENARIOS "" CACHE PATH
    "A folder of scenarios (NAME.in, weights.txt) that the autograder bundle takes along")

if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
        AND linked_statically))
  message(STATUS "Not a static Linux x86-64 build: no autograder bundle")
  return()
endif()

set(autograder_stage ${PROJECT_BINARY_DIR}/autograder)
set(autograder_zip ${PROJECT_BINARY_DIR}/linprobe-autograder.zip)
set(autograder_files setup.sh run_autograder linprobe linprobe-check)
set(autograder_copies
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/autograder/setup.sh
            ${PROJECT_SOURCE_DIR}/autograder/run_autograder $<TARGET_FILE:linprobe>
            ${PROJECT_BINARY_DIR}/linprobe-check ${autograder_stage})
set(autograder_depends ${PROJECT_SOURCE_DIR}/autograder/setup.sh
    ${PROJECT_SOURCE_DIR}/autograder/run_autograder linprobe ${PROJECT_BINARY_DIR}/linprobe-check)
if(LINPROBE_AUTOGRADER_SCENARIOS)
  file(GLOB teacher_files CONFIGURE_DEPENDS ${LINPROBE_AUTOGRADER_SCENARIOS}/*.in
       ${LINPROBE_AUTOGRADER_SCENARIOS}/weights.txt)
  if(NOT teacher_files)
    message(FATAL_ERROR "LINPROBE_AUTOGRADER_SCENARIOS: no NAME.in in ${LINPROBE_AUTOGRADER_SCENARIOS}")
  endif()
  list(APPEND autograder_files scenarios)
  list(APPEND autograder_depends ${teacher_files})
  # A scenario or weights.txt that the checker refuses would give every
  # hand-in 0 points: such a bundle is not made.
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  list(APPEND autograder_copies
       COMMAND Python3::Interpreter ${PROJECT_BINARY_DIR}/linprobe-check
               --scenarios ${LINPROBE_AUTOGRADER_SCENARIOS} --list
       COMMAND ${CMAKE_COMMAND} -E make_directory ${autograder_stage}/scenarios
       COMMAND ${CMAKE_COMMAND} -E copy ${teacher_files} ${autograder_stage}/scenarios)
endif()

add_custom_command(
  OUTPUT ${autograder_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${autograder_stage} ${autograder_zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${autograder_stage}
  ${autograder_copies}
  COMMAND ${CMAKE_COMMAND} -E chdir ${autograder_stage}
          ${CMAKE_COMMAND} -E tar cf ${autograder_zip} --format=zip -- ${autograder_files}
  DEPENDS ${autograder_depends}
  COMMENT "The autograder bundle: linprobe-autograder.zip"
  VERBATIM)
add_custom_target(autograder DEPENDS ${autograder_zip})
