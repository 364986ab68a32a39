# Template images of the top camera's searches. The origin mark's template, temp/wc1_0.png, is drawn
# at build time from the same description the simulated machine prints its mark from, at the top
# camera's seeded scale (0.015 mm per pixel); no picture is kept in the sources.
add_executable(davadi-origin-template ${PROJECT_SOURCE_DIR}/sim/origintemplate.cpp)
target_link_libraries(davadi-origin-template PRIVATE davadi_simcore opencv_imgcodecs)

set(origin_template ${DAVADI_APPDIR}temp/wc1_0.png)
add_custom_command(OUTPUT ${origin_template}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DAVADI_APPDIR}temp
  COMMAND davadi-origin-template ${origin_template} 0.015 300
  DEPENDS davadi-origin-template
  COMMENT "Drawing the origin mark's template")
add_custom_target(temp_images ALL DEPENDS ${origin_template})
add_dependencies(appdir temp_images)

# The tape stacks' reference mark and the bulk parts' templates, from the simulated machine's drawings
# at the same scale.
add_executable(davadi-ucam-templates ${PROJECT_SOURCE_DIR}/sim/ucamtemplates.cpp)
target_link_libraries(davadi-ucam-templates PRIVATE davadi_simcore opencv_imgcodecs)

set(ucam_templates ${DAVADI_APPDIR}temp/stack_mark.png ${DAVADI_APPDIR}temp/R0402.bulk ${DAVADI_APPDIR}temp/C0603.bulk)
add_custom_command(OUTPUT ${ucam_templates}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DAVADI_APPDIR}temp
  COMMAND davadi-ucam-templates ${DAVADI_APPDIR}temp 0.015
  DEPENDS davadi-ucam-templates
  COMMENT "Drawing the stack mark's and the bulk parts' templates")
add_custom_target(ucam_templates ALL DEPENDS ${ucam_templates})
add_dependencies(appdir ucam_templates)
