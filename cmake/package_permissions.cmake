# SPDX-License-Identifier: MIT
# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS). The installed files have fixed modes, but the
# folders made on the way take the umask of whoever packs: under umask 077
# the package would make /usr/share/zarvo a folder nobody else may read.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
