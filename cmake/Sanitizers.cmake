# A second build tree with -DVESK_SANITIZE=ON runs the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer.
option(VESK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VESK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# JUCE 7.0.5's GIF decoder reads its code table at index -2 while it decodes the standard mouse
# cursors it keeps as embedded GIFs. That one check is made recoverable in JUCE's graphics module so
# tests/ubsan.supp can name the decoder; every other report stays fatal. Source properties are per
# directory, so each directory that compiles JUCE modules calls this.
function(vesk_relax_juce_graphics_bounds_check)
    if(VESK_SANITIZE)
        set_source_files_properties(${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp
            PROPERTIES COMPILE_OPTIONS -fsanitize-recover=bounds)
    endif()
endfunction()
