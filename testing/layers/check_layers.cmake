# Compiles probes with the include directories of one layer's library: a probe that includes the
# headers of OWN (headers the layer may see) must compile; a probe for each header of UPWARD (a
# header of a layer above it, or of one it does not build on) must fail because that header is
# not found.
separate_arguments(flags UNIX_COMMAND "${INCLUDE_FLAGS}")
file(MAKE_DIRECTORY ${WORK})

function(compile_probe name headers result error)
  set(source ${WORK}/${name}.cpp)
  set(text "")
  foreach(header ${headers})
    string(APPEND text "#include \"${header}\"\n")
  endforeach()
  file(WRITE ${source} "${text}")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${status} PARENT_SCOPE)
  set(${error} "${err}" PARENT_SCOPE)
endfunction()

compile_probe(own "${OWN}" own err)
if(NOT own EQUAL 0)
  message(FATAL_ERROR "a header the layer may see was refused:\n${err}")
endif()
set(index 0)
foreach(header ${UPWARD})
  math(EXPR index "${index} + 1")
  compile_probe(upward${index} "${header}" upward err)
  if(upward EQUAL 0 OR NOT err MATCHES "${header}")
    message(FATAL_ERROR "${header} was reached:\n${err}")
  endif()
endforeach()
