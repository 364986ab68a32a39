# The settings operations on the GUI thread: a bank calibration's "database.stack_fix" (target at
# most 50 ms) and a system update of 1,000 files (target at most 5 s).
add_executable(bench_setting ${CMAKE_CURRENT_LIST_DIR}/bench_setting.cpp)
target_compile_definitions(bench_setting PRIVATE DAVADI_BUILD_APPDIR="${DAVADI_APPDIR}")
target_link_libraries(bench_setting PRIVATE davadi_framework benchmark::benchmark)
add_dependencies(bench_setting appdir)
