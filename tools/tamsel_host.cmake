# tamsel-host: the stand-in caller of the feature library. It loads Tamsel by
# its path at run time and prints the exact answers of GetNumers for the
# cycles of a text file (tools/tamsel-compare.sh diffs them across builds).
add_executable(tamsel-host ${CMAKE_SOURCE_DIR}/tools/tamsel_host.cpp)
target_link_libraries(tamsel-host PRIVATE kelvor_support ${CMAKE_DL_LIBS})
set_target_properties(tamsel-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The host loads the library at run time; build it whenever the host is built.
add_dependencies(tamsel-host tamsel)

# Native checks of the shared library itself: it exports GetNumers alone, and
# the host loads it and runs every test cycle.
if(KELVOR_TESTS AND NOT WIN32)
  enable_testing()
  add_test(NAME tamsel_exports
    COMMAND bash ${CMAKE_SOURCE_DIR}/tools/check-tamsel-exports.sh $<TARGET_FILE:tamsel>)
  add_test(NAME tamsel_host_cycles
    COMMAND tamsel-host $<TARGET_FILE:tamsel> ${CMAKE_SOURCE_DIR}/tests/features/cycles.txt)
endif()
