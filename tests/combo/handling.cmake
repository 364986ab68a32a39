# Part handling: the motions' rules on their own, and whole feed-pick-align-place cycles that put
# real parts of the simulated feeders on the simulated board.
davadi_add_qtest(test_handlingsteps SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_handlingsteps.cpp
                 LIBS davadi_combo davadi_testkit Qt5::Sql)
davadi_add_motion_test(test_handling SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_handling.cpp
                       ${CMAKE_CURRENT_LIST_DIR}/handlingrig.h)
