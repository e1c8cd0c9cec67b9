# qv_library(NAME [SOURCES ...] [EXCLUDE ...] [DEPS ...]): a static library of every .cpp of the
# folder but a desktop backend's (Sdl*.cpp, Gtk*.cpp: qv_desktop_library takes those), or of
# SOURCES alone, less EXCLUDE; headers are included relative to src/ ("base/NuvFile.h",
# "platform/fs/Folders.h").
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _srcs)
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER _srcs EXCLUDE REGEX "/(Sdl|Gtk)[^/]*$")
  endif()
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qv_desktop_library(NAME PREFIX <Sdl|Gtk> DEPS ... PRIVATE ...): a platform service's desktop
# backend, the folder's <PREFIX>*.cpp, in a library of its own (qv_platform_<service>_sdl or
# _gtk) over the service's library (DEPS). The desktop libraries (PRIVATE) are linked by it
# alone, so only what links it (main, the desktop tests and benchmarks) links them.
function(qv_desktop_library name)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS;PRIVATE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_PREFIX}*.cpp)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
endfunction()

# qv_test(NAME SOURCES ... DEPS ... [PROPERTIES ...]): one GoogleTest program, its cases
# discovered by CTest; PROPERTIES are added to every case.
function(qv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/ConfigHome.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE QV_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()

# qv_recording_services(NAME): the test program starts every test from the recording table
# of game services.
function(qv_recording_services name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/InstalledServices.cpp)
endfunction()

# qv_test_dir(NAME [ONLY PREFIX | SKIP PREFIX] DEPS ... [PROPERTIES ...]): one test program of
# every .cpp in this folder, or of those whose names start with PREFIX (ONLY), or of the others
# (SKIP): a desktop backend's tests (Sdl*, Gtk*) in a program apart from the headless ones.
function(qv_test_dir name)
  cmake_parse_arguments(ARG "" "ONLY;SKIP" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_ONLY)
    list(FILTER _srcs INCLUDE REGEX "/${ARG_ONLY}[^/]*$")
  elseif(ARG_SKIP)
    list(FILTER _srcs EXCLUDE REGEX "/${ARG_SKIP}[^/]*$")
  endif()
  if(_srcs)
    qv_test(${name} SOURCES ${_srcs} DEPS ${ARG_DEPS} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
