// Compresses the input with each LHA window size and decodes it again with liblhasa: the bytes
// must come back unchanged. The first byte picks how the rest is stretched, so that long runs and
// far repeats are reached from short inputs.

#include "modules/unlha32/LhaEncoder.h"

extern "C" {
#include <lhasa.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Feed
{
    const std::vector<uint8_t> *data;
    size_t at = 0;
};

size_t feed(void *buffer, size_t size, void *handle)
{
    auto *f = static_cast<Feed *>(handle);
    const size_t n = std::min(size, f->data->size() - f->at);
    std::memcpy(buffer, f->data->data() + f->at, n);
    f->at += n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> input(data + 1, data + size);
    const unsigned repeat = data[0] & 0x3F;
    for (unsigned i = 0; i < repeat && input.size() < (1u << 18); ++i)
        input.insert(input.end(), data + 1, data + size);
    const std::pair<const char *, int> methods[] = {{"-lh5-", 13}, {"-lh6-", 15}, {"-lh7-", 16}};
    for (const auto &[method, bits] : methods) {
        const std::vector<uint8_t> packed = LhaEncoder(bits).compress(input.data(), input.size());
        std::string name = method;
        Feed f{&packed};
        LHADecoder *decoder =
            lha_decoder_new(lha_decoder_for_name(name.data()), feed, &f, input.size());
        std::vector<uint8_t> out(input.size());
        size_t total = 0;
        while (total < out.size()) {
            const size_t got = lha_decoder_read(decoder, out.data() + total, out.size() - total);
            if (got == 0)
                break;
            total += got;
        }
        lha_decoder_free(decoder);
        if (total != input.size() || out != input)
            std::abort();
    }
    return 0;
}
