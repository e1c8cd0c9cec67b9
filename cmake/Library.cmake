# qv_library(NAME [SOURCES ...] [EXCLUDE ...] [DEPS ...]): a static library of every .cpp in the
# folder (or of SOURCES alone), less EXCLUDE; headers are included relative to src/
# ("base/NuvFile.h", "platform/fs/Folders.h").
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE _srcs)
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_ex})
  endforeach()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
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

# qv_test_dir(NAME DEPS ... [PROPERTIES ...]): one test program of every .cpp in this folder.
function(qv_test_dir name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    qv_test(${name} SOURCES ${_srcs} DEPS ${ARG_DEPS} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
