# kelvor-nn: the command runner. Each argument is one line of the command
# language, scanned through the full option table in the current directory;
# it links the subsystem archives directly (no shared library involved).
add_executable(kelvor-nn ${CMAKE_CURRENT_LIST_DIR}/kelvor_nn_main.cpp)
target_link_libraries(kelvor-nn PRIVATE kelvor_nntrain kelvor_nnengine kelvor_support)
set_target_properties(kelvor-nn PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
