# Builds the install directory's databases and the job-file template from the SQL seeds in sql/seed,
# and places the job-file scripts of sql/ where the program reads them: in the install directory itself.
find_program(SQLITE3_PROGRAM sqlite3 REQUIRED)

set(davadi_db_outputs "")
foreach(pair setting:setting.db system:system.db version:version.db library:library.db log:log.db
             workfile:workfile.temp)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 seed_name)
  list(GET pair 1 db_name)
  set(seed ${CMAKE_CURRENT_SOURCE_DIR}/sql/seed/${seed_name}.sql)
  set(out ${DAVADI_APPDIR}${db_name})
  # Built beside the target and renamed, so a failed seed never leaves a half-filled database.
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DAVADI_APPDIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${out}.new
    COMMAND ${SQLITE3_PROGRAM} -batch -bail ${out}.new ".read '${seed}'"
    COMMAND ${CMAKE_COMMAND} -E rename ${out}.new ${out}
    DEPENDS ${seed}
    COMMENT "Building ${db_name} from its seed"
    VERBATIM)
  list(APPEND davadi_db_outputs ${out})
endforeach()

file(GLOB davadi_job_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sql/*.sql)
foreach(script ${davadi_job_scripts})
  get_filename_component(name ${script} NAME)
  set(out ${DAVADI_APPDIR}${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DAVADI_APPDIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${script} ${out}
    DEPENDS ${script}
    VERBATIM)
  list(APPEND davadi_db_outputs ${out})
endforeach()

add_custom_target(davadi_databases ALL DEPENDS ${davadi_db_outputs})
add_dependencies(appdir davadi_databases)
