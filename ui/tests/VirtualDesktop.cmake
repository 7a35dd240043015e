# Gives ui_tests.exe and ui_e2e.exe (and the programs they start) a Wine virtual desktop in the test prefix.
foreach(args
        "HKCU\\Software\\Wine\\AppDefaults\\ui_tests.exe\\Explorer;/v;Desktop;/d;UiTests"
        "HKCU\\Software\\Wine\\AppDefaults\\ui_e2e.exe\\Explorer;/v;Desktop;/d;UiTests"
        "HKCU\\Software\\Wine\\Explorer\\Desktops;/v;UiTests;/d;1024x768")
    execute_process(COMMAND ${WINE} reg add ${args} /f RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "wine reg add failed: ${result}")
    endif()
endforeach()
