# The camera procedures on full frames and the image conversions of RunHal.
add_executable(bench_vision ${CMAKE_CURRENT_LIST_DIR}/bench_vision.cpp)
target_link_libraries(bench_vision PRIVATE davadi_halcon davadi_vision benchmark::benchmark opencv_imgcodecs)
target_compile_definitions(bench_vision PRIVATE DAVADI_BENCH_PROCEDURES="${DAVADI_APPDIR}")
add_dependencies(bench_vision appdir)
