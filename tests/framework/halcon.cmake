davadi_add_qtest(test_runhal SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_runhal.cpp LIBS davadi_halcon davadi_testkit)
add_dependencies(test_runhal appdir)
