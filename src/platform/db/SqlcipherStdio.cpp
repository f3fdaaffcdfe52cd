// The two streams the linked SQLCipher archive names under other names (see
// cmake/GardixDeps.cmake); hidden, so no host ever sees them.
#include <cstdio>

extern "C" {
__attribute__((visibility("hidden"))) FILE* gardix_sqlcipher_stdout = stdout;
__attribute__((visibility("hidden"))) FILE* gardix_sqlcipher_stderr = stderr;
}
