# The Windows package (cross-built, scripts/build-windows.sh): an NSIS installer and a zip.
# Everything sits in the program's folder, as the program looks for Readme.txt and the motto
# files beside velmora.exe: the executable, Qt's and mingw's DLLs, Qt's plugins.

install(TARGETS velmora RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/Readme.txt DESTINATION .)
file(GLOB shipped_mottoes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/motto-texts/*.txt)
install(FILES ${shipped_mottoes} DESTINATION mottoes)

# Qt from the SDK, found through the imported targets, so Release/Debug names never drift.
foreach(module Core Gui Widgets Network)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${module} DESTINATION .)
endforeach()
set(qt_plugins ${VELMORA_WINDOWS_SDK}/plugins)
install(FILES ${qt_plugins}/platforms/qwindows.dll DESTINATION platforms)
install(DIRECTORY ${qt_plugins}/styles ${qt_plugins}/imageformats DESTINATION .
  FILES_MATCHING PATTERN "*.dll")

# The compiler's runtime that Qt's DLLs and the program link.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(VELMORA_WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${libstdcxx} ${libgcc} ${VELMORA_WINPTHREAD_DLL} DESTINATION .)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME Velmora)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writes a motto onto the desktop wallpaper")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velmora)
# A 64-bit installer (Debian's nsis ships the amd64-unicode stubs and plugins): it runs where
# 32-bit programs cannot, and it installs into "Program Files", not "Program Files (x86)".
# CPack splits its makensis command at blanks and honours a backslash before one; the backslash
# reaches that split only when CPack writes its variables escaped (verbatim).
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS [[-XTarget\ amd64-unicode]])
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_FILE_NAME Velmora-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# Start-menu entry for the program; the NSIS generator adds the uninstaller and its entry.
set(CPACK_PACKAGE_EXECUTABLES velmora Velmora)
set(CPACK_NSIS_DISPLAY_NAME Velmora)
set(CPACK_NSIS_PACKAGE_NAME Velmora)
set(CPACK_NSIS_INSTALLED_ICON_NAME velmora.exe)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN velmora.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
include(CPack)
