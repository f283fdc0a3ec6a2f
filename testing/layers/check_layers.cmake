# Compiles two probes with the include directories the old database folder has: one that
# includes only its own folder and the one below must compile, one that includes the collapse
# folder above it must fail because that header is not found.
separate_arguments(flags UNIX_COMMAND "${INCLUDE_FLAGS}")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${PROBES}/own_include.cpp
                RESULT_VARIABLE own OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT own EQUAL 0)
  message(FATAL_ERROR "a header of the folder itself was refused:\n${err}")
endif()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${PROBES}/upward_include.cpp
                RESULT_VARIABLE upward OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(upward EQUAL 0 OR NOT err MATCHES "collapse/collapse_phase.h")
  message(FATAL_ERROR "a header of the folder above was reached:\n${err}")
endif()
