davadi_add_qtest(test_steps SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_steps.cpp LIBS davadi_core davadi_testkit)
davadi_add_qtest(test_events SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_events.cpp LIBS davadi_core)
davadi_add_qtest(test_machines SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_machines.cpp LIBS davadi_app)
