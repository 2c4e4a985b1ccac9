# The in-process session harness and the invariant checker: test-only code free of GoogleTest,
# shared by the tests, the benchmarks and the fuzz targets. The program never links it.
if(NOT TARGET sdbharness)
  add_library(sdbharness STATIC ${CMAKE_SOURCE_DIR}/tests/support/session.cc
                                ${CMAKE_SOURCE_DIR}/tests/support/invariants.cc
                                ${CMAKE_SOURCE_DIR}/tests/support/generated_schedule.cc
                                ${CMAKE_SOURCE_DIR}/tests/support/files.cc)
  target_include_directories(sdbharness PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(sdbharness PUBLIC sdblib)
endif()
