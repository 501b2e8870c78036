# Checks that the source folders depend on each other one way only:
#   app -> workbench -> cut, naming -> look -> workspace -> platform -> core,
# that cut and naming do not reach into each other, and that the core, the model and the platform
# interfaces include no Qt. Run as: cmake -DSOURCE_DIR=<checkout> -P CheckLayering.cmake
set(rules
  # folder under src/            includes it must not have (regular expression)
  "QuenvaleCore"                 "#include (<Q|\"Quenvale/)"
  "Quenvale/platform"            "#include (<Q|\"Quenvale/(workspace|look|cut|naming|workbench|app)/)"
  "Quenvale/workspace"           "#include (<Q|\"Quenvale/(platform/qt|look|cut|naming|workbench|app)/)"
  "Quenvale/look"                "#include \"Quenvale/(cut|naming|workbench|app)/"
  "Quenvale/cut"                 "#include \"Quenvale/(naming|workbench|app)/"
  "Quenvale/naming"              "#include \"Quenvale/(cut|workbench|app)/"
  "Quenvale/workbench"           "#include \"Quenvale/app/")
set(failures "")
list(LENGTH rules count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET rules ${i} folder)
  list(GET rules ${j} forbidden)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/src/${folder}/*.h" "${SOURCE_DIR}/src/${folder}/*.cpp")
  foreach(source ${sources})
    # The platform layer's Qt implementations live below it and may include Qt.
    if(folder STREQUAL "Quenvale/platform" AND source MATCHES "/platform/qt/")
      continue()
    endif()
    file(STRINGS "${source}" lines REGEX "^#include ")
    foreach(line ${lines})
      if(line MATCHES "${forbidden}")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND failures "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the direction of the layers:\n${failures}")
endif()
