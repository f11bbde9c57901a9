# A second build tree with -DVESK_SANITIZE=ON runs the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer; a third with -DVESK_TSAN=ON runs the tests that start threads under
# ThreadSanitizer. The two runtimes cannot share a process, so a tree takes one or the other.
option(VESK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VESK_TSAN "Build with ThreadSanitizer" OFF)
if(VESK_SANITIZE AND VESK_TSAN)
    message(FATAL_ERROR "VESK_SANITIZE and VESK_TSAN need build trees of their own")
endif()

# The instrumented trees are compiled at -O1: they find the same faults, and instrumented code at
# -O3 takes half as long again to compile, the largest share of CI's time. JUCE's recommended flags
# ask for -O3 after ours, so they are lowered too.
macro(vesk_lower_optimisation_for_sanitizers)
    set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
    set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
    get_target_property(vesk_juce_flags_target juce::juce_recommended_config_flags ALIASED_TARGET)
    get_target_property(vesk_juce_flags ${vesk_juce_flags_target} INTERFACE_COMPILE_OPTIONS)
    string(REPLACE "-O3" "-O1" vesk_juce_flags "${vesk_juce_flags}")
    set_target_properties(${vesk_juce_flags_target} PROPERTIES INTERFACE_COMPILE_OPTIONS "${vesk_juce_flags}")
endmacro()

if(VESK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    vesk_lower_optimisation_for_sanitizers()
endif()

if(VESK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    vesk_lower_optimisation_for_sanitizers()
    # The kernels built for several instruction sets (target_clones) are picked by resolvers that
    # the dynamic loader runs before ThreadSanitizer's runtime is up; the function entry each
    # resolver would report crashes the program at load. These sources keep their memory accesses
    # checked and only leave their functions out of the reported stacks. A source that takes up
    # target_clones joins this list.
    set_property(SOURCE
        ${CMAKE_CURRENT_SOURCE_DIR}/src/processor/dsp/FirDesigner.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/src/processor/dsp/PartitionedConvolver.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/src/processor/dsp/RealFft.cpp
        APPEND PROPERTY COMPILE_OPTIONS --param=tsan-instrument-func-entry-exit=0)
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
