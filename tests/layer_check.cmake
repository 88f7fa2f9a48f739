# Builds each probe of the engine's layers and passes only when every one
# fails for the one reason it should: the header of the layer above cannot
# be found.  Run by ctest (see tests/CMakeLists.txt) with
#   -DBUILD_DIR=... -DPROBES=layer:header;layer:header;...
foreach(probe ${PROBES})
  string(REPLACE ":" ";" parts "${probe}")
  list(GET parts 0 layer)
  list(GET parts 1 header)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layer_probe_${layer}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    message(FATAL_ERROR "the ${layer} layer could include ${header}, a header of a layer above it")
  endif()
  if(NOT "${out}${err}" MATCHES "${header}: No such file or directory")
    message(FATAL_ERROR "the ${layer} probe failed for another reason:\n${out}${err}")
  endif()
  message(STATUS "${layer} cannot include ${header}: refused as it should be")
endforeach()
