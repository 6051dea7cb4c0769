# SPDX-License-Identifier: MIT
# Runs one golden case: copies the case's inputs into a fresh scratch folder,
# runs zarvo there with the case's arguments and environment, and compares
# standard output, the exit code and every expected file byte for byte.
#
#   cmake -DZARVO=path -DCASE_DIR=path -DWORK_DIR=path -DCATALOG=path [-DWRAPPER="valgrind;..."]
#         -P run_case.cmake
#
# case.txt: a sentence saying what the case shows, then lines
#   args: ARG ARG ...      ("" stands for an empty argument)
#   from: FOLDER           (inputs also copied from FOLDER, relative to the case)
#   catalog: cats.en       (the project's message catalog copied in as cats.en)
#   env: NAME=VALUE        (NLSPATH and LANG are unset unless a case sets them)
#   timeout: SECONDS       (the case fails when the run takes longer; read by tests/CMakeLists.txt)
# expected/stdout, expected/exit, expected/absent (names that must not exist),
# and any other file under expected/ must exist in the scratch folder with those bytes.

foreach(required ZARVO CASE_DIR WORK_DIR CATALOG)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_case.cmake needs -D${required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/run")
set(run_dir "${WORK_DIR}/run")

file(STRINGS "${CASE_DIR}/case.txt" lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^from: *(.*)$")
    file(GLOB shared_inputs "${CASE_DIR}/${CMAKE_MATCH_1}/*")
    file(COPY ${shared_inputs} DESTINATION "${run_dir}")
  elseif(line MATCHES "^catalog: *cats.en$")
    file(COPY "${CATALOG}" DESTINATION "${run_dir}")
  endif()
endforeach()

file(GLOB inputs RELATIVE "${CASE_DIR}" "${CASE_DIR}/*")
foreach(input IN LISTS inputs)
  if(input STREQUAL "case.txt" OR input STREQUAL "expected")
    continue()
  endif()
  file(COPY "${CASE_DIR}/${input}" DESTINATION "${run_dir}")
endforeach()
# Git keeps no empty folders, so a folder that must stand in the way holds a .keep.
file(GLOB_RECURSE keeps "${run_dir}/*.keep")
if(keeps)
  file(REMOVE ${keeps})
endif()

# A CMake list cannot carry an empty element, so the arguments are kept as
# argument_1 ... argument_N and passed quoted.
set(argument_count 0)
set(environment --unset=NLSPATH --unset=LANG)
foreach(line IN LISTS lines)
  if(line MATCHES "^args:(.*)$")
    set(text "${CMAKE_MATCH_1}")
    while(NOT text STREQUAL "")
      if(text MATCHES "^ +(.*)$")
        set(text "${CMAKE_MATCH_1}")
      elseif(text MATCHES "^\"([^\"]*)\"(.*)$")
        math(EXPR argument_count "${argument_count} + 1")
        set(argument_${argument_count} "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_2}")
      elseif(text MATCHES "^([^ ]+)(.*)$")
        math(EXPR argument_count "${argument_count} + 1")
        set(argument_${argument_count} "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_2}")
      endif()
    endwhile()
  elseif(line MATCHES "^env: *(.*)$")
    list(APPEND environment "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(argument_count GREATER 5)
  message(FATAL_ERROR "golden case ${CASE_DIR}: at most 5 arguments")
endif()
set(command ${CMAKE_COMMAND} -E env ${environment} ${WRAPPER} "${ZARVO}")
if(argument_count EQUAL 0)
  execute_process(COMMAND ${command}
    WORKING_DIRECTORY "${run_dir}" OUTPUT_FILE "${WORK_DIR}/stdout"
    ERROR_VARIABLE stderr_text RESULT_VARIABLE exit_code)
elseif(argument_count EQUAL 1)
  execute_process(COMMAND ${command} "${argument_1}"
    WORKING_DIRECTORY "${run_dir}" OUTPUT_FILE "${WORK_DIR}/stdout"
    ERROR_VARIABLE stderr_text RESULT_VARIABLE exit_code)
elseif(argument_count EQUAL 2)
  execute_process(COMMAND ${command} "${argument_1}" "${argument_2}"
    WORKING_DIRECTORY "${run_dir}" OUTPUT_FILE "${WORK_DIR}/stdout"
    ERROR_VARIABLE stderr_text RESULT_VARIABLE exit_code)
elseif(argument_count EQUAL 3)
  execute_process(COMMAND ${command} "${argument_1}" "${argument_2}" "${argument_3}"
    WORKING_DIRECTORY "${run_dir}" OUTPUT_FILE "${WORK_DIR}/stdout"
    ERROR_VARIABLE stderr_text RESULT_VARIABLE exit_code)
elseif(argument_count EQUAL 4)
  execute_process(COMMAND ${command} "${argument_1}" "${argument_2}" "${argument_3}"
                          "${argument_4}"
    WORKING_DIRECTORY "${run_dir}" OUTPUT_FILE "${WORK_DIR}/stdout"
    ERROR_VARIABLE stderr_text RESULT_VARIABLE exit_code)
else()
  execute_process(COMMAND ${command} "${argument_1}" "${argument_2}" "${argument_3}"
                          "${argument_4}" "${argument_5}"
    WORKING_DIRECTORY "${run_dir}" OUTPUT_FILE "${WORK_DIR}/stdout"
    ERROR_VARIABLE stderr_text RESULT_VARIABLE exit_code)
endif()

set(failures "")
file(READ "${CASE_DIR}/expected/exit" expected_exit)
string(STRIP "${expected_exit}" expected_exit)
if(NOT exit_code STREQUAL expected_exit)
  string(APPEND failures "exit code ${exit_code}, expected ${expected_exit}\n")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                "${WORK_DIR}/stdout" "${CASE_DIR}/expected/stdout"
                RESULT_VARIABLE differs)
if(differs)
  file(READ "${WORK_DIR}/stdout" actual HEX)
  string(APPEND failures "stdout differs; actual bytes (hex): ${actual}\n")
endif()

file(GLOB_RECURSE expected_files RELATIVE "${CASE_DIR}/expected" "${CASE_DIR}/expected/*")
foreach(name IN LISTS expected_files)
  if(name STREQUAL "stdout" OR name STREQUAL "exit" OR name STREQUAL "absent")
    continue()
  endif()
  if(NOT EXISTS "${run_dir}/${name}")
    string(APPEND failures "missing file ${name}\n")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  "${run_dir}/${name}" "${CASE_DIR}/expected/${name}"
                  RESULT_VARIABLE differs)
  if(differs)
    file(READ "${run_dir}/${name}" actual HEX)
    string(APPEND failures "file ${name} differs; actual bytes (hex): ${actual}\n")
  endif()
endforeach()

if(EXISTS "${CASE_DIR}/expected/absent")
  file(STRINGS "${CASE_DIR}/expected/absent" absent_names)
  foreach(name IN LISTS absent_names)
    if(EXISTS "${run_dir}/${name}")
      string(APPEND failures "file ${name} exists but must not\n")
    endif()
  endforeach()
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "golden case ${CASE_DIR}:\n${failures}stderr: ${stderr_text}")
endif()
