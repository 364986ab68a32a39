# The bulk-part search of the special services against the in-process simulator and its cameras: a
# request answered from the queue, and one that searches, split into its parts.
if(TARGET davadi_motionrig)
  add_executable(bench_special ${CMAKE_CURRENT_LIST_DIR}/bench_special.cpp)
  target_include_directories(bench_special PRIVATE ${PROJECT_SOURCE_DIR}/tests/service)
  target_link_libraries(bench_special PRIVATE davadi_boot davadi_motionrig Qt5::Sql)
  target_compile_definitions(bench_special PRIVATE DAVADI_BENCH_APPDIR="${DAVADI_APPDIR}")
  add_dependencies(bench_special appdir ucam_templates)
endif()
