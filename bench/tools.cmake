# The line-sensor scope's reply on the GUI thread: one read-out turned into its map and delivered.
add_executable(bench_tools ${CMAKE_CURRENT_LIST_DIR}/bench_tools.cpp)
target_link_libraries(bench_tools PRIVATE davadi_tools Qt5::Qml benchmark::benchmark)
