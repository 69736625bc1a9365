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
# Qt's own Chinese texts (standard buttons, dialogs). The SDK's Qt carries no translations:
# Debian's qt6-translations-l10n of the same Qt version (6.4.2) gives them. Qt finds
# translations/ beside its DLLs, where app/Translations.cpp asks for them.
install(FILES /usr/share/qt6/translations/qtbase_zh_CN.qm DESTINATION translations)

# The compiler's runtime that Qt's DLLs and the program link.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(VELMORA_WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${libstdcxx} ${libgcc} ${VELMORA_WINPTHREAD_DLL} DESTINATION .)

set(CPACK_GENERATOR "NSIS;ZIP")
# Our own installer script (packaging/windows/NSIS.template.in): a per-user install.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/windows)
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
set(CPACK_PACKAGE_FILE_NAME Velmora-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_DISPLAY_NAME Velmora)
set(CPACK_NSIS_PACKAGE_NAME Velmora)
# one uninstall entry, which a newer version replaces
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Velmora)
# The welcome and finish pages' side picture (164 x 314, the size NSIS's pages are drawn for),
# from the program's icon by the host's renderer.
set(VELMORA_NSIS_PANEL ${CMAKE_CURRENT_BINARY_DIR}/welcome-panel.bmp)
add_custom_command(OUTPUT ${VELMORA_NSIS_PANEL}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${VELMORA_RENDER_ICON} --panel
          ${PROJECT_SOURCE_DIR}/app/icons/velmora.svg ${VELMORA_NSIS_PANEL} 164 314
  DEPENDS ${VELMORA_RENDER_ICON} ${PROJECT_SOURCE_DIR}/app/icons/velmora.svg
  COMMENT "Drawing the installer's welcome picture" VERBATIM)
add_custom_target(velmora_nsis_panel ALL DEPENDS ${VELMORA_NSIS_PANEL})
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${VELMORA_NSIS_PANEL})
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/app/velmora.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/app/velmora.ico)
# The uninstaller runs velmora.exe with it first (app/OutsideChanges.h).
set(CPACK_VELMORA_UNINSTALL_ARGUMENT --uninstall)
# The licence page: the project's licence, in Windows line ends for the page's text box.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(REPLACE "\n" "\r\n" licence_text "${licence_text}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt "${licence_text}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
include(CPack)
