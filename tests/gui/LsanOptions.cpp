// Points LeakSanitizer at the suppressions for system libraries (used only in sanitizer builds).
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" VESK_LSAN_SUPPRESSIONS;
}
