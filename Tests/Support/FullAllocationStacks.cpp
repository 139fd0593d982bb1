// Linked into the tests that run the media libraries. A leak inside one of those libraries is told
// from ours by the library named in the allocation's stack, and the libraries keep no frame
// pointers: under the address sanitizer, record allocation stacks with the slow unwinder.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif
