davadi_add_qtest(test_runhal SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_runhal.cpp LIBS davadi_halcon)
add_dependencies(test_runhal appdir)
