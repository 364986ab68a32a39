# Bridge exchange round trip against a plain TCP echo on loopback.
add_executable(bench_bridge ${CMAKE_CURRENT_LIST_DIR}/bench_bridge.cpp)
target_link_libraries(bench_bridge PRIVATE davadi_device davadi_simcore benchmark::benchmark)
