# Warning flags for our own targets (not for GoogleTest).
set(TOLVANE_WARNINGS -Wall -Wextra)
if(TOLVANE_WERROR)
    list(APPEND TOLVANE_WARNINGS -Werror)
endif()

if(TOLVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TOLVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(TOLVANE_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

function(tolvane_warnings target)
    target_compile_options(${target} PRIVATE ${TOLVANE_WARNINGS})
endfunction()
