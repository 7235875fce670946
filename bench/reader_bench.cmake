# The matrix reader's benchmark (bench/reader_bench.cpp), run by hand through
# bench/reader-bench.sh: configure with -DKELVOR_BENCH=ON and build the target
# kelvor_reader_bench, natively and with the Windows toolchain. It needs the
# support library alone.
add_executable(kelvor_reader_bench ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp)
target_link_libraries(kelvor_reader_bench PRIVATE kelvor_support)
set_target_properties(kelvor_reader_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
