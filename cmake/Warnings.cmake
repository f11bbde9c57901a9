# Warnings are errors in our own sources only; JUCE's module sources keep their own settings.
function(vesk_enable_warnings)
    foreach(src IN LISTS ARGN)
        if(src MATCHES "\\.cpp$")
            set_property(SOURCE ${src} APPEND PROPERTY COMPILE_OPTIONS
                -Wall -Wextra -Werror -Wno-unused-parameter)
        endif()
    endforeach()
endfunction()
