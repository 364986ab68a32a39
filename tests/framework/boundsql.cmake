# Statements with bound values from the pages, and search filters from operator text.
davadi_add_qtest(test_boundsql SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_boundsql.cpp ${CMAKE_CURRENT_LIST_DIR}/datafixture.h
                 LIBS davadi_core davadi_testkit)
