# The Python engine, in its own process: the interpreter is process-wide.
davadi_add_qtest(test_runpy SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_runpy.cpp
                 LIBS davadi_python davadi_testkit Qt5::Qml Python3::Python)
