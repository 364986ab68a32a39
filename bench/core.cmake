add_executable(bench_steps ${CMAKE_CURRENT_LIST_DIR}/bench_steps.cpp)
target_link_libraries(bench_steps PRIVATE davadi_core benchmark::benchmark)
