# velora_add_test(<name> SOURCES <files...> LIBS <targets...> [DISPLAY | OWN_DISPLAY] [TIMEOUT <s>]
#                 [LABELS <l...>])
#
# Every test runs through tests/run-isolated.sh, which gives it its own temporary HOME,
# XDG folders and PROGRAMDATA; a test program started any other way stops at once
# (tests/support/IsolationGuard.h). DISPLAY marks tests that need an X server (GL, widgets): the
# wrapper starts Xvfb for them when no display is set. OWN_DISPLAY tests always get an Xvfb of
# their own: they drive windows from outside by focus and keys.
function(velora_add_test name)
    cmake_parse_arguments(T "DISPLAY;OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test velora_testguard velora_testsupport ${T_LIBS})
    set(mode --plain)
    if(T_OWN_DISPLAY)
        set(mode --own-display)
    elseif(T_DISPLAY)
        set(mode --display)
    endif()
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/run-isolated.sh ${mode} $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
