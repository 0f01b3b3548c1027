# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later

# ctest's labels, time limits and serial runs for the gtest binaries. Labels:
#   unit    in the test process alone, well under a second: no pseudo-terminal, broker, window or
#           program of its own; `ctest -L unit` runs them in seconds
#   window  windows on the offscreen platform
#   pty     pseudo-terminals as the meter's serial device
#   broker  a real mosquitto on 127.0.0.1 at a free port
#   slow    a second or more, or programs started and ended as processes; `ctest -LE slow`
# A test may carry several.

# A hung test fails after this many seconds, not at CI's limit. The slowest test takes about 12 s
# alone, three times that on a busy machine. The sanitizers' builds run several times slower and a
# busy machine slows them by more than that (the broker's 100 000 queued readings took over 120 s
# under ASan beside two busy loops), so their limit is longer; it is no limit on how fast anything is.
if(HYDRAVELON_TSAN OR HYDRAVELON_SANITIZE)
    set(hydravelon_default_timeout 300)
else()
    set(hydravelon_default_timeout 60)
endif()
set(HYDRAVELON_TEST_TIMEOUT ${hydravelon_default_timeout} CACHE STRING
    "Seconds after which ctest fails a test that has not ended")

# hydravelon_tests(<binary> [TESTS <pattern>...] LABELS <label>... [RUN_SERIAL])
# Registers with ctest the tests of <binary> that the gtest patterns (Suite.Test, * for any
# text) name and no earlier call for the binary took; without TESTS, all that are left, so a new
# test lands in the binary's last call. The tests are listed from the binary when ctest runs.
# RUN_SERIAL: the test runs while no other runs. For tests that free their pseudo-terminal while
# the code under test keeps trying its path: Linux gives the freed number to the next pty made,
# and a test beside it would have its device opened, or found locked, by the other test's code.
function(hydravelon_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "" "TESTS;LABELS")
    get_property(taken TARGET ${target} PROPERTY HYDRAVELON_TESTS_TAKEN)
    get_property(group TARGET ${target} PROPERTY HYDRAVELON_TEST_GROUPS)
    if(NOT group)
        set(group 0)
    endif()
    math(EXPR group "${group} + 1")
    set_property(TARGET ${target} PROPERTY HYDRAVELON_TEST_GROUPS ${group})

    if(arg_TESTS)
        list(JOIN arg_TESTS ":" filter)
        set_property(TARGET ${target} APPEND PROPERTY HYDRAVELON_TESTS_TAKEN ${arg_TESTS})
    else()
        set(filter "*")
    endif()
    if(taken)
        list(JOIN taken ":" others)
        string(APPEND filter "-${others}")
    endif()

    set(tests_variable ${target}_group${group})
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        TEST_FILTER "${filter}" TEST_LIST ${tests_variable})
    # gtest_discover_tests would cut a list of labels apart; the properties are set by a script
    # that ctest reads after the group's tests are listed.
    set(serial "")
    if(arg_RUN_SERIAL)
        set(serial " RUN_SERIAL TRUE")
    endif()
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${tests_variable}_properties.cmake")
    file(WRITE "${script}"
        "if(${tests_variable})\n"
        "  set_tests_properties(\${${tests_variable}} PROPERTIES LABELS \"${arg_LABELS}\" "
        "TIMEOUT ${HYDRAVELON_TEST_TIMEOUT}${serial})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
