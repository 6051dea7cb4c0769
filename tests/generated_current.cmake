# SPDX-License-Identifier: MIT
# Fails when a committed generated file differs from what its generator
# writes now: cmake -DGENERATOR=PROGRAM -DKIND=ARGUMENT -DCOMMITTED=FILE -P ...
execute_process(COMMAND ${GENERATOR} ${KIND} OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${KIND} failed: ${status}")
endif()
file(READ ${COMMITTED} committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "${COMMITTED} is stale; write it again with "
                      "cmake --build BUILD --target body_forms_files")
endif()
