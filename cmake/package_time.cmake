# SPDX-License-Identifier: MIT
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): the time that
# every member of the package and every file in it carries, so that two
# builds of one source give the same package. SOURCE_DATE_EPOCH, when set,
# says it; otherwise it is the time of the last commit when the source is a
# git work tree of its own, and else the date of the first entry of the
# Debian changelog.

function(zarvo_last_commit_time result)
  set(${result} "" PARENT_SCOPE)
  find_program(ZARVO_GIT git)
  if(NOT ZARVO_GIT)
    return()
  endif()
  execute_process(COMMAND ${ZARVO_GIT} -C ${CPACK_ZARVO_SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed)
    return()
  endif()
  # A source tree unpacked inside some other repository is not its commit.
  file(REAL_PATH "${top}" top)
  file(REAL_PATH "${CPACK_ZARVO_SOURCE_DIR}" source)
  if(NOT top STREQUAL source)
    return()
  endif()
  execute_process(COMMAND ${ZARVO_GIT} -C ${CPACK_ZARVO_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(NOT failed)
    set(${result} "${time}" PARENT_SCOPE)
  endif()
endfunction()

function(zarvo_changelog_time result)
  file(STRINGS ${CPACK_ZARVO_SOURCE_DIR}/packaging/debian/changelog trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES ">  (.+)$")
    message(FATAL_ERROR "packaging/debian/changelog: no date in '${trailer}'")
  endif()
  execute_process(COMMAND date -u -d "${CMAKE_MATCH_1}" +%s
                  OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${result} "${time}" PARENT_SCOPE)
endfunction()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  zarvo_last_commit_time(time)
  if(time STREQUAL "")
    zarvo_changelog_time(time)
  endif()
  if(NOT time MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no time for the package's files: '${time}'")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${time})
endif()
