# The Python engine: one callFunc round trip (target at most 50 us).
add_executable(bench_runpy ${CMAKE_CURRENT_LIST_DIR}/bench_runpy.cpp)
target_link_libraries(bench_runpy PRIVATE davadi_python benchmark::benchmark)
