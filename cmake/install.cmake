# What an installation of the system holds, and the release packages made
# from it with CPack (cpack in the build folder writes them to packages/).
#
#   Linux (native build):   lib/libkelvor.so, lib/libtamsel.so,
#                           bin/kelvor-host, bin/kelvor-nn
#   64-bit Windows build:   bin/Kelvor.dll (64-bit), bin/Tamsel.dll (32-bit,
#                           taken from the 32-bit build: KELVOR_WIN32_TAMSEL),
#                           bin/kelvor-host.exe, bin/kelvor-nn.exe
#   32-bit Windows build:   bin/Tamsel.dll alone (its other files are not
#                           deliverables)
#   all but the 32-bit one: share/kelvor/examples/ (the example data, the
#                           data directory with its networks, the training
#                           examples) and share/kelvor/README.txt, the text of
#                           which file goes where and what each library exports
#
# The version is PROJECT_VERSION, set once in the top CMakeLists.txt.

set(KELVOR_SHARE_DIR share/kelvor)

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The 32-bit build delivers Tamsel.dll only; the import library stays out.
  install(TARGETS tamsel RUNTIME DESTINATION bin
          ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
  return()
endif()

if(WIN32)
  # The feature library that goes to Windows hosts is the 32-bit one; this
  # build's own (64-bit) Tamsel.dll is not installed.
  set(KELVOR_WIN32_TAMSEL "${CMAKE_BINARY_DIR}/../win32/lib/Tamsel.dll" CACHE FILEPATH
      "The 32-bit Tamsel.dll (from the i686 build) that the Windows package carries")
  install(TARGETS kelvor RUNTIME DESTINATION bin
          ARCHIVE DESTINATION lib COMPONENT import_libraries EXCLUDE_FROM_ALL)
  install(CODE "
    if(NOT EXISTS \"${KELVOR_WIN32_TAMSEL}\")
      message(FATAL_ERROR \"The 32-bit Tamsel.dll is missing: ${KELVOR_WIN32_TAMSEL}\\n\"
        \"Build the i686 tree first (cmake/toolchain-i686-w64-mingw32.cmake) or set KELVOR_WIN32_TAMSEL.\")
    endif()")
  install(FILES "${KELVOR_WIN32_TAMSEL}" DESTINATION bin)
  install(TARGETS kelvor-host kelvor-nn RUNTIME DESTINATION bin)
  set(kelvor_readme_template ${CMAKE_CURRENT_LIST_DIR}/package-readme-windows.txt.in)
  set(kelvor_readme_newlines CRLF)
else()
  install(TARGETS kelvor tamsel LIBRARY DESTINATION lib)
  install(TARGETS kelvor-host kelvor-nn RUNTIME DESTINATION bin)
  set(kelvor_readme_template ${CMAKE_CURRENT_LIST_DIR}/package-readme-linux.txt.in)
  set(kelvor_readme_newlines UNIX)
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${KELVOR_SHARE_DIR}/examples)

# The export lists in the text come from the same file the export checks read.
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/e2e/kelvor_exports.txt kelvor_export_lines REGEX "^[A-Za-z]")
list(JOIN kelvor_export_lines "\n    " KELVOR_EXPORT_LIST)
configure_file(${kelvor_readme_template} ${CMAKE_BINARY_DIR}/package/README.txt @ONLY
               NEWLINE_STYLE ${kelvor_readme_newlines})
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION ${KELVOR_SHARE_DIR})

set(CPACK_PACKAGE_NAME kelvor)
set(CPACK_PACKAGE_VENDOR "Kelvor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Kelvor plug-in library and Tamsel feature library of the gas-sensing instrument")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
include(CPack)
