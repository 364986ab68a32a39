# Node actions against the simulator's node models, and the node models by themselves.
davadi_add_qtest(test_nodeactions SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_nodeactions.cpp LIBS davadi_simfixture)
davadi_add_qtest(test_nodemodels SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_nodemodels.cpp LIBS davadi_simcore Qt5::Core)
