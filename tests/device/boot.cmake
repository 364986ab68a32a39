# Node discovery and firmware update against the simulated bootloaders.
davadi_add_qtest(test_bootload SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bootload.cpp LIBS davadi_simfixture)
