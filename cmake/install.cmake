# SPDX-License-Identifier: MIT
# What `cmake --install` puts beside bin/zarvo and share/zarvo/cats.en (whose
# rules stand next to their target): zarvo-dev, the manual pages, the docs and
# the examples, the bash completions and the Vim support; and the Debian
# package of that same tree, `cpack -G DEB` in the build folder.
#
# Included at the end of the top-level CMakeLists.txt, after every target, so
# that zarvo-dev is installed whenever the build has it.

set(zarvo_dev_built FALSE)
set(programs zarvo)
if(TARGET zarvo-dev)
  set(zarvo_dev_built TRUE)
  install(TARGETS zarvo-dev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND programs zarvo-dev)
endif()
# The compilers' names and versions in .comment are of no use to the
# installed programs; strip keeps them, so they go after it.
foreach(program IN LISTS programs)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
    COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

# Files Debian installs compressed are compressed at build time with -n, so
# that neither a name nor a time gets into them and every build of the
# package is the same.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_files "")
function(zarvo_compressed source name destination)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  install(FILES ${copy}.gz DESTINATION ${destination})
  set(compressed_files ${compressed_files} ${copy}.gz PARENT_SCOPE)
endfunction()

# The manual pages' footers name the project's version, filled in here.
file(GLOB all_manual_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.[1-9])
foreach(page IN LISTS all_manual_pages)
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${CMAKE_CURRENT_BINARY_DIR}/man/${name} @ONLY)
endforeach()
set(manual_pages zarvo.1 zarvo-def.5)
if(zarvo_dev_built)
  list(APPEND manual_pages zarvo-dev.1)
endif()
foreach(name IN LISTS manual_pages)
  string(REGEX REPLACE "^.*\\." "" section ${name})
  zarvo_compressed(${CMAKE_CURRENT_BINARY_DIR}/man/${name} ${name} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
zarvo_compressed(${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog changelog.Debian
                 ${CMAKE_INSTALL_DOCDIR})
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

install(FILES README.md NEWS.md packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides for users; the notes on the code and its tests stay with the
# source they describe.
install(FILES docs/definition-files.md docs/lint.md docs/zarvo-dev.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The README shows the playground; the playground itself is built from the
# source tree, and its guide stays there.
install(FILES docs/playground.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# Only the examples' own files: what a run in the source tree left there
# (an .asm, code.$$$) is no part of them.
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING
        PATTERN "*.def" PATTERN "*.peb" PATTERN "*.demo" PATTERN "*.out" PATTERN "*.exit"
        PATTERN "*.err" PATTERN "*.in" PATTERN "*.args")
install(DIRECTORY ${PROJECT_BINARY_DIR}/examples DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "cats.en")

set(completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completions/zarvo DESTINATION ${completions})
if(zarvo_dev_built)
  install(FILES completions/zarvo-dev DESTINATION ${completions})
endif()
install(FILES editors/vim/syntax/zarvo.vim editors/vim/syntax/zarvo_forms.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax)
install(FILES editors/vim/ftdetect/zarvo.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftdetect)

# The Debian package. Its version is the project's with the Debian revision
# of the first entry of packaging/debian/changelog, which must be an entry
# for the project's version.
file(STRINGS packaging/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^zarvo \\(([^-)]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: no 'zarvo (VERSION-REVISION)' first line")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the first entry is for ${CMAKE_MATCH_1}, but "
                      "the project's version is ${PROJECT_VERSION}; the two must agree")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(ZARVO_MAINTAINER "Zarvo maintainers <maintainers@users.noreply.c-seed-b1f62f67.example>"
    CACHE STRING "Maintainer of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarvo)
set(CPACK_PACKAGE_VENDOR "the Zarvo authors")
set(CPACK_PACKAGE_CONTACT ${ZARVO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler to NASM assembly driven by language definition files")
set(CPACK_PACKAGE_DESCRIPTION
"zarvo compiles one source file into NASM assembly for 16-bit real-mode DOS
programs. It has no language of its own: the source file's extension picks a
language definition file (prog.peb uses peb.def), whose rules turn each
statement into assembly lines, with generated labels, conditional emission,
variables and types, procedure frames, string constants and expressions.
.
")
if(zarvo_dev_built)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
"zarvo-dev traces which rule takes each statement and shows why the others
do not, counts the statements each rule takes, lints definition files,
writes make dependencies and NASM line markers, and assembles and runs
programs and their sample tests in DOSBox.
")
endif()
string(APPEND CPACK_PACKAGE_DESCRIPTION
"The package also holds manual pages, the guide to writing definitions, the
example language Pebble, bash completions and Vim syntax.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# zarvo-dev run assembles with nasm and runs the program in dosbox.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nasm, dosbox")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Every time in the package is one fixed time (cmake/package_time.cmake).
set(CPACK_ZARVO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_time.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_permissions.cmake)
include(CPack)
