# The job editor: entering it for a job of 5,000 components and saving that job (target at most
# 250 ms each).
add_executable(bench_edit ${CMAKE_CURRENT_LIST_DIR}/bench_edit.cpp)
target_compile_definitions(bench_edit PRIVATE DAVADI_BUILD_APPDIR="${DAVADI_APPDIR}")
target_link_libraries(bench_edit PRIVATE davadi_edit benchmark::benchmark)
add_dependencies(bench_edit appdir)
