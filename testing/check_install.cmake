# Installs the build tree BUILD under a fresh PREFIX, as `make install` does, and checks that the
# programs (named with the platform's SUFFIX for programs, ".exe" on Windows) and their manual
# pages are where a user's shell and man look for them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/kjconv${SUFFIX} bin/kjdump${SUFFIX} share/man/man1/kjconv.1
                  share/man/man1/kjdump.1)
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "the install leaves no ${installed}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
