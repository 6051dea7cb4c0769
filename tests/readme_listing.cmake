# SPDX-License-Identifier: MIT
# The README shows examples/demo/demo.def in full; this keeps the two the same.
#   cmake -DREADME=path -DLISTED=path -P readme_listing.cmake
file(READ ${README} readme)
file(READ ${LISTED} listed)
string(FIND "${readme}" "```\n${listed}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${README} does not show ${LISTED} as it is")
endif()
