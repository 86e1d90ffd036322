// Writes the ZIP archives bench/zip_bench.sh times: "many" small entries, or a few large ones
// of mixed text and random bytes (so deflate has real work), with libzip.
//
// bench_make_zip many ARCHIVE COUNT      COUNT entries of 20-200 bytes in 100 folders
// bench_make_zip large ARCHIVE MEGABYTES entries of 50 MB up to MEGABYTES in total

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zip.h>

namespace {

bool addBuffer(zip_t *archive, const std::string &name, std::vector<char> &&data, bool store)
{
    auto *copy = static_cast<char *>(std::malloc(data.size() ? data.size() : 1));
    std::memcpy(copy, data.data(), data.size());
    zip_source_t *source = zip_source_buffer(archive, copy, data.size(), 1);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    zip_set_file_compression(archive, zip_uint64_t(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             1);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s many|large ARCHIVE NUMBER\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const long number = std::atol(argv[3]);
    int error = 0;
    zip_t *archive = zip_open(argv[2], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    std::mt19937 random(42);
    if (kind == "many") {
        for (long i = 0; i < number; ++i) {
            std::vector<char> data(20 + random() % 180);
            for (char &c : data)
                c = char('a' + random() % 26);
            if (!addBuffer(archive,
                           "d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".txt",
                           std::move(data), true))
                return 1;
        }
    } else {
        const long chunk = 50;
        for (long done = 0, i = 0; done < number; done += chunk, ++i) {
            std::vector<char> data(size_t(std::min(chunk, number - done)) << 20);
            // Half text-like runs, half random bytes.
            for (size_t k = 0; k < data.size(); k += 4096) {
                const bool text = (k / 4096) % 2 == 0;
                for (size_t j = k; j < std::min(data.size(), k + 4096); ++j)
                    data[j] = text ? char('a' + (j * 7 + random() % 3) % 26) : char(random());
            }
            if (!addBuffer(archive, "big/part" + std::to_string(i) + ".bin", std::move(data),
                           false))
                return 1;
        }
    }
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], zip_strerror(archive));
        return 1;
    }
    return 0;
}
