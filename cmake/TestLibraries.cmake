# QV_WITH_TESTS and QV_WITH_BENCH: whether the tests and the benchmarks are built, from
# QV_BUILD_TESTS and QV_BUILD_BENCH (AUTO, ON or OFF) and whether their libraries are found.

# qv_want(OPTION FOUND WHAT HOW OUT): OUT is true when OPTION asks for WHAT and FOUND says its
# libraries are there; AUTO without them says so in one line, ON without them stops.
function(qv_want option found what how out)
  set(value "${${option}}")
  string(TOUPPER "${value}" value)
  if(value STREQUAL "AUTO")
    if(found)
      set(${out} TRUE PARENT_SCOPE)
    else()
      message(STATUS "${what} are left out: ${how} not found (-D${option}=ON makes this an error)")
      set(${out} FALSE PARENT_SCOPE)
    endif()
  elseif(value)
    if(NOT found)
      message(FATAL_ERROR "${option} is ON but ${how} was not found: install it (Debian: see "
                          "scripts/install-deps) or configure with -D${option}=OFF")
    endif()
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(_qv_gtest FALSE)
if(QV_BUILD_TESTS)
  find_package(GTest QUIET)
  if(GTest_FOUND AND TARGET GTest::gtest AND TARGET GTest::gmock AND TARGET GTest::gtest_main)
    set(_qv_gtest TRUE)
  endif()
endif()
qv_want(QV_BUILD_TESTS ${_qv_gtest} "The tests" "GoogleTest with GoogleMock (libgtest-dev, libgmock-dev)"
        QV_WITH_TESTS)

set(_qv_benchmark FALSE)
if(QV_BUILD_BENCH)
  find_package(benchmark QUIET)
  set(_qv_benchmark ${benchmark_FOUND})
endif()
qv_want(QV_BUILD_BENCH "${_qv_benchmark}" "The benchmarks" "Google Benchmark (libbenchmark-dev)"
        QV_WITH_BENCH)
