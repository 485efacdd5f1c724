// libmspack's own SZDD expander with its own file functions: the reference the installer's expanding
// copy is measured against.  mspack_expand IN OUT

#include <mspack.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mspack_expand IN OUT\n");
        return 2;
    }
    msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
    if (d == nullptr) return 1;
    const int result = d->decompress(d, argv[1], argv[2]);
    mspack_destroy_szdd_decompressor(d);
    return result == MSPACK_ERR_OK ? 0 : 1;
}
