# The data layer: opening a large job file with its component view, and one settings write-back.
add_executable(bench_data ${CMAKE_CURRENT_LIST_DIR}/bench_data.cpp)
target_include_directories(bench_data PRIVATE ${PROJECT_SOURCE_DIR}/tests/framework)
target_compile_definitions(bench_data PRIVATE DAVADI_BUILD_APPDIR="${DAVADI_APPDIR}")
target_link_libraries(bench_data PRIVATE davadi_core benchmark::benchmark)
add_dependencies(bench_data appdir)
