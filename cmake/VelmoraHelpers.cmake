# A static library made of every source in the given folders. New files are picked up
# at the next build without editing this list.
function(velmora_folder_library name)
  cmake_parse_arguments(ARG "" "" "DIRS" ${ARGN})
  set(globs)
  foreach(d IN LISTS ARG_DIRS)
    list(APPEND globs ${d}/*.cpp ${d}/*.h)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  velmora_strict_warnings(${name})
endfunction()

# The stricter warnings (VELMORA_STRICT_WARNINGS) on the given targets' own sources.
function(velmora_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${VELMORA_STRICT_WARNINGS})
  endforeach()
endfunction()

# ctest's slots are half a core each (the default test preset runs 4 at a time, for two cores):
# a test that keeps a core busy holds two, one that mostly waits on a display, a bus or the
# network (e2e, the fresh-system test) holds one. So at most two busy tests run at once, as
# before, and waiting tests fill the gaps.
set(VELMORA_BUSY_TEST_SLOTS 2)

# One Qt Test executable per tst_*.cpp in the calling folder, registered with CTest.
# LABEL is the folder's tier (unit, widget, desktops); INTEGRATION names the tests of the
# folder (tst_x) that start a server or tool of their own (Xvfb, D-Bus, gsettings) and get the
# label `integration` instead. LIBS are the libraries under test.
function(velmora_add_tests)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;ENV;INTEGRATION" ${ARGN})
  foreach(name IN LISTS ARG_INTEGRATION)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
      message(FATAL_ERROR "velmora_add_tests: no ${name}.cpp for INTEGRATION")
    endif()
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/helpers/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/helpers/*.h)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(t IN LISTS tests)
    get_filename_component(base ${t} NAME_WE)
    if(WIN32 AND "${folder}/${base}" IN_LIST VELMORA_LINUX_ONLY_TESTS)
      continue()
    endif()
    set(target ${folder}_${base})
    add_executable(${target} ${t} ${helpers})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} Qt6::Test velmora_testsupport)
    velmora_strict_warnings(${target})
    # A test whose rows are slow and share nothing (VELMORA_TEST_ROWS_<base>: the test function,
    # then its rows) is one ctest test per row, so that the rows run side by side.
    set(names ${folder}.${base})
    if(DEFINED VELMORA_TEST_ROWS_${base})
      set(rows ${VELMORA_TEST_ROWS_${base}})
      list(POP_FRONT rows function)
      set(names "")
      foreach(row IN LISTS rows)
        string(REPLACE " " "_" tag "${row}")
        add_test(NAME ${folder}.${base}.${tag} COMMAND ${target} "${function}:${row}")
        list(APPEND names ${folder}.${base}.${tag})
      endforeach()
    else()
      add_test(NAME ${folder}.${base} COMMAND ${target})
    endif()
    set(env "LC_ALL=C.UTF-8;LANG=C.UTF-8;VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENV})
    # Unit and widget tests never need a display, and must never reach the developer's
    # live desktop: no display, no session desktop. Under Wine, Qt's offscreen platform has
    # no fonts (it never asks GDI): Windows' own platform draws on a display of its own.
    if(WIN32)
      list(APPEND env "QT_QPA_PLATFORM=windows" "VELMORA_WINE_XVFB=1"
           "VELMORA_WINE_SCREEN=1920x1080x24")
    else()
      list(APPEND env "QT_QPA_PLATFORM=offscreen" "DISPLAY=")
    endif()
    list(APPEND env "WAYLAND_DISPLAY=" "XDG_CURRENT_DESKTOP=" "SWAYSOCK=")
    set(labels ${ARG_LABEL})
    if(base IN_LIST ARG_INTEGRATION)
      set(labels integration)
    endif()
    if(WIN32)
      list(APPEND labels windows) # run under Wine: the windows tier
      list(REMOVE_DUPLICATES labels)
      # every test in a copy of one fresh prefix, made once per ctest run
      list(APPEND env "VELMORA_WINE_TEMPLATE=${PROJECT_BINARY_DIR}/wine-template"
           "VELMORA_WINDOWS_SDK=${VELMORA_WINDOWS_SDK}")
      set_tests_properties(${names} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    else()
      set_tests_properties(${names} PROPERTIES PROCESSORS ${VELMORA_BUSY_TEST_SLOTS})
    endif()
    set_tests_properties(${names} PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT 300)
  endforeach()
endfunction()

# The client code of a Wayland protocol file (wayland-scanner's header and C code) as the
# static library NAME.
function(velmora_wayland_protocol name xml)
  get_filename_component(base ${xml} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/wayland)
  add_custom_command(OUTPUT ${out}/${base}-client-protocol.h ${out}/${base}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}/${base}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}/${base}-protocol.c
    DEPENDS ${xml} VERBATIM)
  add_library(${name} STATIC ${out}/${base}-protocol.c ${out}/${base}-client-protocol.h)
  target_include_directories(${name} PUBLIC ${out})
  target_link_libraries(${name} PUBLIC PkgConfig::WAYLAND_CLIENT)
endfunction()
