# make-example-nets: writes the sample network files of examples/datadir/nets
# with the project's own engine (see the head of make_example_nets.cpp).
add_executable(make-example-nets ${CMAKE_CURRENT_LIST_DIR}/make_example_nets.cpp)
target_link_libraries(make-example-nets PRIVATE kelvor_nntrain kelvor_nnengine kelvor_support)
set_target_properties(make-example-nets PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
