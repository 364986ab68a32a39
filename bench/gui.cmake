# The GUI thread's responsiveness (how late a 10 ms timer fires) with the bridge silent or
# unreachable, both cameras streaming, and placement cycles running, on the in-process simulator.
if(TARGET davadi_motionrig)
  add_executable(bench_gui ${CMAKE_CURRENT_LIST_DIR}/bench_gui.cpp)
  target_include_directories(bench_gui PRIVATE ${PROJECT_SOURCE_DIR}/tests/combo)
  target_link_libraries(bench_gui PRIVATE davadi_motionrig Qt5::Sql)
  target_compile_definitions(bench_gui PRIVATE DAVADI_BENCH_APPDIR="${DAVADI_APPDIR}")
  add_dependencies(bench_gui appdir)
endif()
