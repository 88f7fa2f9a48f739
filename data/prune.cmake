# Removes from the archive tree ROOT every file that MANIFEST (one path a
# line) does not list, so that sources deleted since the last build leave
# nothing behind in data.wad.
#   cmake -DROOT=dir -DMANIFEST=file -P prune.cmake
file(STRINGS ${MANIFEST} wanted)
file(GLOB_RECURSE present LIST_DIRECTORIES false ${ROOT}/*)
foreach(f ${present})
  list(FIND wanted ${f} idx)
  if(idx EQUAL -1)
    message(STATUS "Removing stale archive file ${f}")
    file(REMOVE ${f})
  endif()
endforeach()
