// cpp-httplib comes as a prebuilt shared library without ThreadSanitizer
// instrumentation, so TSan sees its worker threads' hand-offs only in part and
// reports races inside it. Test programs that run a cpp-httplib server list
// this file in their SOURCES; the races of our own code are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n"
           "called_from_lib:libcpp-httplib.so\n";
}
