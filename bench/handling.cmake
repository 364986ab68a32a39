# One placement cycle (feed, pick, line-sensor align, place) against the in-process simulator: the
# software's own time per placement, and the wall time against the machine time modelled.
if(TARGET davadi_motionrig)
  add_executable(bench_cycle ${CMAKE_CURRENT_LIST_DIR}/bench_cycle.cpp)
  target_include_directories(bench_cycle PRIVATE ${PROJECT_SOURCE_DIR}/tests/combo)
  target_link_libraries(bench_cycle PRIVATE davadi_motionrig Qt5::Sql benchmark::benchmark)
  target_compile_definitions(bench_cycle PRIVATE DAVADI_BENCH_APPDIR="${DAVADI_APPDIR}")
  add_dependencies(bench_cycle appdir)
endif()
# The two-head cycle runs in the start-up machine with the special services and the simulated cameras.
if(TARGET bench_cycle AND TARGET davadi_boot)
  target_include_directories(bench_cycle PRIVATE ${PROJECT_SOURCE_DIR}/tests/service)
  target_link_libraries(bench_cycle PRIVATE davadi_boot)
  include(${PROJECT_SOURCE_DIR}/sim/vision.cmake)
  add_dependencies(bench_cycle temp_images ucam_templates)
endif()
