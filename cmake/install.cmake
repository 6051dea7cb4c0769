# What `cmake --install` puts beside bin/zarvo and share/zarvo/cats.en (whose
# rules stand next to their target): zarvo-dev, the manual pages, the docs and
# the examples, the bash completions and the Vim support.
#
# Included at the end of the top-level CMakeLists.txt, after every target, so
# that zarvo-dev is installed whenever the build has it.

set(zarvo_dev_built FALSE)
if(TARGET zarvo-dev)
  set(zarvo_dev_built TRUE)
  install(TARGETS zarvo-dev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages are installed compressed, as Debian installs them; gzip -n
# keeps the name and time out of them, so every build gives the same files.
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

set(manual_pages man/zarvo.1 man/zarvo-def.5)
if(zarvo_dev_built)
  list(APPEND manual_pages man/zarvo-dev.1)
endif()
foreach(page IN LISTS manual_pages)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\." "" section ${name})
  zarvo_compressed(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${name} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs examples DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN ".git*" EXCLUDE)

set(completions ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES completions/zarvo DESTINATION ${completions})
if(zarvo_dev_built)
  install(FILES completions/zarvo-dev DESTINATION ${completions})
endif()
install(FILES editors/vim/syntax/zarvo.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/syntax)
install(FILES editors/vim/ftdetect/zarvo.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/ftdetect)
