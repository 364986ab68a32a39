# A slider drag on the head page: commands per head and the GUI thread's time per message, against
# the in-process simulator at time scale 1.
if(TARGET davadi_motionrig AND TARGET davadi_manual)
  add_executable(bench_manual ${CMAKE_CURRENT_LIST_DIR}/bench_manual.cpp)
  target_link_libraries(bench_manual PRIVATE davadi_manual davadi_motionrig Qt5::Sql)
  target_compile_definitions(bench_manual PRIVATE DAVADI_BENCH_APPDIR="${DAVADI_APPDIR}")
  add_dependencies(bench_manual appdir)
endif()
