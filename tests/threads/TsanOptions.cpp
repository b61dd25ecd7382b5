// ThreadSanitizer builds only: the thread check's options, built into the thread tests so that every way of
// running them (ctest, scripts/test, by hand) judges alike. The libraries' own memory operations are not
// judged (they are not instrumented); tsan.supp says why and what else. TSAN_OPTIONS still overrides.
extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 "
           "suppressions=" QUILLARY_TSAN_SUPPRESSIONS;
}
