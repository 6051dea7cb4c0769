# SPDX-License-Identifier: MIT
# Runs zarvo-dev once and checks its exit code and what it printed.
#
#   cmake -DPROGRAM=path -DDIR=folder -DARGUMENTS="a|b" -DEXIT=N
#         [-DSTDOUT=file] [-DSTDOUT_REGEX=re] [-DSTDERR_REGEX=re] -P check_command.cmake
#
# STDOUT names a file that standard output must equal byte for byte; without
# STDOUT and STDOUT_REGEX, standard output must be empty. Without
# STDERR_REGEX, standard error must be empty.

foreach(required PROGRAM DIR EXIT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_command.cmake needs -D${required}=...")
  endif()
endforeach()

string(REPLACE "|" ";" ARGUMENTS "${ARGUMENTS}")
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS}
                WORKING_DIRECTORY ${DIR}
                RESULT_VARIABLE exit_code
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)

set(failures "")
if(NOT exit_code STREQUAL EXIT)
  string(APPEND failures "exit code ${exit_code}, expected ${EXIT}\n")
endif()
if(DEFINED STDOUT)
  file(READ ${STDOUT} expected)
  if(NOT out STREQUAL expected)
    string(APPEND failures "standard output differs from ${STDOUT}\n")
  endif()
elseif(DEFINED STDOUT_REGEX)
  if(NOT out MATCHES "${STDOUT_REGEX}")
    string(APPEND failures "standard output does not match '${STDOUT_REGEX}'\n")
  endif()
elseif(NOT out STREQUAL "")
  string(APPEND failures "standard output is not empty\n")
endif()
if(DEFINED STDERR_REGEX)
  if(NOT err MATCHES "${STDERR_REGEX}")
    string(APPEND failures "standard error does not match '${STDERR_REGEX}'\n")
  endif()
elseif(NOT err STREQUAL "")
  string(APPEND failures "standard error is not empty\n")
endif()

if(failures)
  list(JOIN ARGUMENTS " " command_line)
  message(FATAL_ERROR "zarvo-dev ${command_line}\n${failures}--- standard output:\n${out}--- standard error:\n${err}")
endif()
