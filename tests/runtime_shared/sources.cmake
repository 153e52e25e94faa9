# The runtime tests that run on each real runtime alike. A runtime's suite adds its own file with
# make_test_runtime and the other hooks of runtime_test_support.hpp.
set(FW_RUNTIME_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(FW_RUNTIME_TEST_SOURCES
  ${FW_RUNTIME_TEST_DIR}/main.cpp
  ${FW_RUNTIME_TEST_DIR}/runtime_test_support.cpp
  ${FW_RUNTIME_TEST_DIR}/window_test.cpp
  ${FW_RUNTIME_TEST_DIR}/command_channel_test.cpp
  ${FW_RUNTIME_TEST_DIR}/web_view_test.cpp)
# Under Xvfb, openbox and a private session bus.
set(FW_RUNTIME_TEST_RUN xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --
    ${FW_RUNTIME_TEST_DIR}/with_openbox.sh)
