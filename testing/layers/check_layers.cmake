# Compiles two probes with the include directories of one library: OWN includes only headers
# the library may see and must compile; FOREIGN includes a header it must not see and must fail
# because REFUSED is not found.
separate_arguments(flags UNIX_COMMAND "${INCLUDE_FLAGS}")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${OWN}
                RESULT_VARIABLE own OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT own EQUAL 0)
  message(FATAL_ERROR "a header the library may see was refused:\n${err}")
endif()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${FOREIGN}
                RESULT_VARIABLE foreign OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(foreign EQUAL 0 OR NOT err MATCHES "${REFUSED}")
  message(FATAL_ERROR "a header the library must not see was reached:\n${err}")
endif()
