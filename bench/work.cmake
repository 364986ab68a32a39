# The production run's Python side on the GUI thread: "next-action" and "set-comp-done" on a job of
# 5,000 components (target at most 10 ms per call) and one run-log entry (target at most 10 ms).
add_executable(bench_work ${CMAKE_CURRENT_LIST_DIR}/bench_work.cpp)
target_compile_definitions(bench_work PRIVATE DAVADI_BUILD_APPDIR="${DAVADI_APPDIR}")
target_link_libraries(bench_work PRIVATE davadi_work benchmark::benchmark)
add_dependencies(bench_work appdir)
