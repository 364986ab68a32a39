# Live video with both cameras streaming from davadi-sim (a separate process), and the work per frame.
add_executable(bench_cameras ${CMAKE_CURRENT_LIST_DIR}/bench_cameras.cpp)
target_link_libraries(bench_cameras PRIVATE davadi_device davadi_simcore benchmark::benchmark)
target_compile_definitions(bench_cameras PRIVATE DAVADI_SIM_PROGRAM="$<TARGET_FILE:davadi-sim>"
                           DAVADI_BENCH_APPDIR="${DAVADI_APPDIR}")
add_dependencies(bench_cameras davadi-sim appdir)
