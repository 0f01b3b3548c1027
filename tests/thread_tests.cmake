# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Under ThreadSanitizer (HYDRAVELON_TSAN) only the tests of the code that runs threads are built:
# the serial line's reader thread and the session over it (real pseudo-terminals), and the MQTT
# link and publisher with its thread (a real mosquitto). The rest of the suite runs one thread
# and is left to the other builds.
add_executable(hydravelon_thread_tests
    support/core_test_main.cpp
    qt_rs232_test.cpp
    line_reader_test.cpp
    port_control_test.cpp
    connection_test.cpp
    session_test.cpp
    mqtt_link_test.cpp
    mqtt_publisher_test.cpp
    support/clone_under_tsan.cpp)
target_link_libraries(hydravelon_thread_tests PRIVATE hydravelon_test_support hydravelon_session
    hydravelon_serial hydravelon_mqtt hydravelon_cli Qt6::Test GTest::gtest
    PkgConfig::MOSQUITTO ${CMAKE_DL_LIBS})
# The publisher in a process of its own, for the last will, and a name lookup that hangs.
add_executable(hydravelon_mqtt_publish_child support/mqtt_publish_child.cpp)
target_link_libraries(hydravelon_mqtt_publish_child PRIVATE hydravelon_mqtt)
add_library(hydravelon_hanging_lookup SHARED support/hanging_lookup.cpp)
target_link_libraries(hydravelon_hanging_lookup PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(hydravelon_thread_tests PRIVATE
    HYDRAVELON_MQTT_PUBLISH_CHILD="$<TARGET_FILE:hydravelon_mqtt_publish_child>"
    HYDRAVELON_HANGING_LOOKUP="$<TARGET_FILE:hydravelon_hanging_lookup>")
add_dependencies(hydravelon_thread_tests hydravelon_mqtt_publish_child hydravelon_hanging_lookup)

hydravelon_tests(hydravelon_thread_tests
    TESTS QtRS232Test.ADeviceThatGoesAway*
        SessionOnAPseudoTerminal.ReadsLosesTheDeviceAndReopensTheOneTheLinkNamesThen
        ConnectionWatchOnAPseudoTerminal.*
    LABELS pty RUN_SERIAL)
hydravelon_tests(hydravelon_thread_tests
    TESTS QtRS232Test.* QtRS232Errors.* LineReaderTest.* SessionOnAPseudoTerminal.*
        PortControlOnAPseudoTerminal.* DeviceToReopen.*
    LABELS pty)
hydravelon_tests(hydravelon_thread_tests
    TESTS MqttPublisherTest.* */MqttBrokerGoneTest.* */MqttTlsTest.* MqttPublisherOnNats.*
    LABELS broker)
hydravelon_tests(hydravelon_thread_tests LABELS unit)
