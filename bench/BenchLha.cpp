// -lh5-, -lh6- and -lh7- compression next to gzip -9 and bzip2 -9 on the same files, in the same
// run: bytes out, ratio and compression speed per method, over all the files given. Each encoder
// output is decoded again with liblhasa and compared with the input.

#include "modules/unlha32/LhaEncoder.h"

extern "C" {
#include <lhasa.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which still
// takes part in the run.
std::vector<uint8_t> readAll(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A read cursor over a packed buffer, handed to lhasa as the callback's opaque handle.
struct Feed
{
    const std::vector<uint8_t> *data;
    size_t at = 0;
};

// lhasa's read callback. It copies at most size bytes from the cursor and advances it, and returns
// 0 once the buffer is used up, which ends the stream.
size_t feed(void *buffer, size_t size, void *handle)
{
    auto *f = static_cast<Feed *>(handle);
    const size_t n = std::min(size, f->data->size() - f->at);
    std::memcpy(buffer, f->data->data() + f->at, n);
    f->at += n;
    return n;
}

// Decodes packed with the lhasa decoder named by method, and checks that it yields exactly the
// original bytes. The name is copied into a std::string because lha_decoder_for_name takes a
// non-const char pointer.
bool decodesBack(const char *method, const std::vector<uint8_t> &packed,
                 const std::vector<uint8_t> &original)
{
    std::string name = method;
    Feed f{&packed};
    LHADecoder *decoder =
        lha_decoder_new(lha_decoder_for_name(name.data()), feed, &f, original.size());
    std::vector<uint8_t> out(original.size());
    size_t total = 0;
    // Reads until the output is full or a read returns 0; a short total then fails the size check
    // below.
    while (total < out.size()) {
        const size_t got = lha_decoder_read(decoder, out.data() + total, out.size() - total);
        if (got == 0)
            break;
        total += got;
    }
    lha_decoder_free(decoder);
    return total == original.size() && out == original;
}

// Output size of a shell command's stdout (gzip -9 -c FILE and the like), and its seconds.
size_t toolSize(const std::string &command, double &seconds)
{
    const auto start = std::chrono::steady_clock::now();
    // The time includes starting the shell and the tool. If popen fails, the size is 0 and the
    // elapsed time is still reported.
    std::FILE *pipe = ::popen(command.c_str(), "r");
    size_t total = 0;
    if (pipe) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            total += got;
        ::pclose(pipe);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_lha FILE...\n");
        return 2;
    }
    struct Method
    {
        const char *name;
        int bits;
        size_t out = 0;
        double seconds = 0;
    };
    // 13, 15 and 16 are the dictionary sizes in bits of -lh5-, -lh6- and -lh7- (8, 32 and 64 KiB
    // windows).
    Method methods[] = {{"-lh5-", 13}, {"-lh6-", 15}, {"-lh7-", 16}};
    size_t in = 0, gzipOut = 0, bzip2Out = 0;
    double gzipSeconds = 0, bzip2Seconds = 0;
    bool allBack = true;
    for (int i = 1; i < argc; ++i) {
        const std::vector<uint8_t> data = readAll(argv[i]);
        in += data.size();
        for (Method &m : methods) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<uint8_t> packed =
                LhaEncoder(m.bits).compress(data.data(), data.size());
            // Only compress is timed; the decode check below runs outside the timed span.
            m.seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            m.out += packed.size();
            if (!decodesBack(m.name, packed, data)) {
                std::fprintf(stderr, "%s: %s does not decode back\n", argv[i], m.name);
                allBack = false;
            }
        }
        // The single quotes pass a path with spaces to the shell as one word.
        const std::string quoted = std::string("'") + argv[i] + "'";
        double s;
        gzipOut += toolSize("gzip -9 -c " + quoted, s);
        gzipSeconds += s;
        bzip2Out += toolSize("bzip2 -9 -c " + quoted, s);
        bzip2Seconds += s;
    }
    std::printf("%-8s %12s %8s %8s %10s\n", "method", "bytes", "ratio", "bpc", "MB/s");
    const auto row = [&](const char *name, size_t out, double seconds) {
        // ratio is bytes out as a percentage of bytes in, bpc is bits out per input byte, and MB/s
        // is input megabytes per second. For example, 350,000 bytes out of 1,000,000 in gives
        // 35.00% and 2.800 bpc.
        std::printf("%-8s %12zu %7.2f%% %8.3f %10.2f\n", name, out,
                    100.0 * double(out) / double(in), 8.0 * double(out) / double(in),
                    double(in) / 1e6 / seconds);
    };
    std::printf("%-8s %12zu\n", "input", in);
    for (const Method &m : methods)
        row(m.name, m.out, m.seconds);
    row("gzip -9", gzipOut, gzipSeconds);
    row("bzip2 -9", bzip2Out, bzip2Seconds);
    // Exits with 1 when any encoder output failed to decode back, though the table is still
    // printed.
    return allBack ? 0 : 1;
}
