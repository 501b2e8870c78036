# The interface suites: real widgets over the real workspace model with the platform's fakes.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Widgets Test)

# The offscreen platform with one 1920 × 1200 screen at 96 dpi and no window frames.
set(QUENVALE_OFFSCREEN_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/offscreen-screen.json)
file(WRITE ${QUENVALE_OFFSCREEN_CONFIG}
  "{ \"windowFrameMargins\": false, \"screens\": [ { \"name\": \"screen\", \"x\": 0, \"y\": 0, "
  "\"width\": 1920, \"height\": 1200, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }\n")
set(QUENVALE_OFFSCREEN_PLATFORM "offscreen:configfile=${QUENVALE_OFFSCREEN_CONFIG}")

file(GLOB QUENVALE_INTERFACE_RIG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/ui/*.cpp)
list(FILTER QUENVALE_INTERFACE_RIG_SOURCES EXCLUDE REGEX "(InterfaceTestMain|Test|LatencyProbe).cpp$")
# The event loop's latency probe needs only Qt Core: the model's benchmarks watch the program's own
# loop with it too.
add_library(QuenvaleLatencyProbe STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/ui/LatencyProbe.cpp)
target_link_libraries(QuenvaleLatencyProbe PUBLIC QuenvaleTestSupport Qt6::Core)
add_library(QuenvaleInterfaceRig STATIC ${QUENVALE_INTERFACE_RIG_SOURCES})
target_link_libraries(QuenvaleInterfaceRig PUBLIC QuenvaleInterface QuenvalePlatformFakes QuenvaleLatencyProbe Qt6::Test)

add_library(QuenvaleInterfaceTestMain STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/ui/InterfaceTestMain.cpp)
target_link_libraries(QuenvaleInterfaceTestMain PUBLIC QuenvaleInterface GTest::gtest)
target_include_directories(QuenvaleInterfaceTestMain PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(QuenvaleInterfaceTestMain PRIVATE QUENVALE_OFFSCREEN_CONFIG="${QUENVALE_OFFSCREEN_CONFIG}")

file(GLOB_RECURSE QUENVALE_INTERFACE_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/look/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/workbench/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/cut/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/naming/*.cpp)
list(REMOVE_ITEM QUENVALE_INTERFACE_TEST_SOURCES ${QUENVALE_VIEW_TEST_SOURCES})
# The latency probe's own check: the window's benchmarks rely on it to see a frozen loop.
list(APPEND QUENVALE_INTERFACE_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/support/ui/LatencyProbeTest.cpp)
# Exports journal in the state folder: the tests keep theirs in a temporary one.
add_executable(QuenvaleInterfaceTests ${QUENVALE_INTERFACE_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/QuenvaleCore/export/StateFolderEnvironment.cpp)
set_target_properties(QuenvaleInterfaceTests PROPERTIES AUTOMOC ON)
target_link_libraries(QuenvaleInterfaceTests PRIVATE QuenvaleInterfaceRig QuenvaleInterfaceTestMain QuenvaleSoundServer
  QuenvaleScreenshotStates GTest::gtest)
target_compile_definitions(QuenvaleInterfaceTests PRIVATE QUENVALE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
quenvale_copy_bundle(QuenvaleInterfaceTests)
gtest_discover_tests(QuenvaleInterfaceTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS ui TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=${QUENVALE_OFFSCREEN_PLATFORM}")

# The screenshots of every window state in every theme, for review (scripts/screenshots.sh). The
# interface tests probe the pixels of some of the same states.
file(GLOB QUENVALE_SCREENSHOT_STATE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/screenshots/*.cpp)
list(FILTER QUENVALE_SCREENSHOT_STATE_SOURCES EXCLUDE REGEX "/Screenshots\\.cpp$")
add_library(QuenvaleScreenshotStates STATIC ${QUENVALE_SCREENSHOT_STATE_SOURCES})
target_link_libraries(QuenvaleScreenshotStates PUBLIC QuenvaleInterfaceRig)
add_executable(QuenvaleScreenshots ${CMAKE_CURRENT_SOURCE_DIR}/screenshots/Screenshots.cpp)
target_link_libraries(QuenvaleScreenshots PRIVATE QuenvaleScreenshotStates)
target_compile_definitions(QuenvaleScreenshots PRIVATE QUENVALE_OFFSCREEN_CONFIG="${QUENVALE_OFFSCREEN_CONFIG}")
quenvale_copy_bundle(QuenvaleScreenshots)
add_test(NAME screenshots COMMAND ${PROJECT_SOURCE_DIR}/scripts/screenshots.sh ${PROJECT_BINARY_DIR})
set_tests_properties(screenshots PROPERTIES LABELS ui TIMEOUT 300)

# What the offscreen platform hides (the X11 key bindings of text fields, window activation): the
# same kind of tests on Xvfb, in one display for the whole binary.
find_program(QUENVALE_XVFB_RUN xvfb-run REQUIRED)
set(QUENVALE_XVFB_ARGUMENTS -a -s "-screen 0 1920x1200x24 -nolisten tcp")
file(GLOB QUENVALE_XVFB_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/xvfb/*.cpp)
# The window keys run on both platforms.
add_executable(QuenvaleXvfbTests ${QUENVALE_XVFB_TEST_SOURCES}
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/workbench/WindowKeysTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/QuenvaleCore/export/StateFolderEnvironment.cpp)
target_link_libraries(QuenvaleXvfbTests PRIVATE QuenvaleInterfaceRig QuenvaleInterfaceTestMain GTest::gtest)
quenvale_copy_bundle(QuenvaleXvfbTests)
add_test(NAME xvfb COMMAND ${QUENVALE_XVFB_RUN} ${QUENVALE_XVFB_ARGUMENTS} $<TARGET_FILE:QuenvaleXvfbTests>)
# xvfb-run -a picks a free display, but two starting at once can pick the same one.
set_tests_properties(xvfb PROPERTIES LABELS xvfb TIMEOUT 300 RESOURCE_LOCK xvfb ENVIRONMENT "QT_QPA_PLATFORM=xcb")

# The program itself, started as a user starts it: installed into a temporary prefix, run through
# scripts/run.sh under Xvfb (watched by a preloaded probe), and driven end to end.
add_library(QuenvaleProgramProbe SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/probe/ProgramProbe.cpp)
target_link_libraries(QuenvaleProgramProbe PRIVATE Qt6::Widgets Qt6::Test)

file(GLOB QUENVALE_PROGRAM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/program/*.cpp)
add_executable(QuenvaleProgramTests ${QUENVALE_PROGRAM_TEST_SOURCES})
target_link_libraries(QuenvaleProgramTests PRIVATE QuenvaleTestSupport QuenvaleModel Qt6::Core GTest::gtest)
add_dependencies(QuenvaleProgramTests quenvale QuenvaleProgramProbe)
target_compile_definitions(QuenvaleProgramTests PRIVATE
  QUENVALE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QUENVALE_BINARY_DIR="${PROJECT_BINARY_DIR}"
  QUENVALE_CMAKE="${CMAKE_COMMAND}"
  QUENVALE_XVFB_RUN="${QUENVALE_XVFB_RUN}"
  QUENVALE_PROGRAM="$<TARGET_FILE:quenvale>"
  QUENVALE_PROBE="$<TARGET_FILE:QuenvaleProgramProbe>")
gtest_discover_tests(QuenvaleProgramTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS xvfb TIMEOUT 300)

# The real program with the end-to-end driver compiled in.
add_executable(quenvale-e2e ${PROJECT_SOURCE_DIR}/src/Quenvale/app/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Quenvale/program/driver/EndToEndDriver.cpp)
target_link_libraries(quenvale-e2e PRIVATE QuenvaleInterface Qt6::Test)
quenvale_copy_bundle(quenvale-e2e)
add_dependencies(QuenvaleProgramTests quenvale-e2e)
target_compile_definitions(QuenvaleProgramTests PRIVATE QUENVALE_E2E_PROGRAM="$<TARGET_FILE:quenvale-e2e>")
