// The -lh5-/-lh6-/-lh7- encoder against liblhasa's decoders: every shape of input comes back
// byte for byte, and the output stays within what the data allows.

#include "modules/unlha32/LhaEncoder.h"

extern "C" {
#include <lhasa.h>
}

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds a read position over a byte vector and serves as the handle passed to liblhasa's input
// callback.
struct Source
{
    const std::vector<uint8_t> *data;
    size_t at = 0;
};

// Called by the decoder for more input. It copies at most size bytes from the current position and
// returns 0 once the vector is used up.
size_t feed(void *buffer, size_t size, void *handle)
{
    auto *source = static_cast<Source *>(handle);
    const size_t n = std::min(size, source->data->size() - source->at);
    std::memcpy(buffer, source->data->data() + source->at, n);
    source->at += n;
    return n;
}

std::vector<uint8_t> decode(const char *method, const std::vector<uint8_t> &packed, size_t size)
{
    std::string name = method;
    LHADecoderType *type = lha_decoder_for_name(name.data());
    EXPECT_NE(type, nullptr);
    Source source{&packed};
    LHADecoder *decoder = lha_decoder_new(type, feed, &source, size);
    // The buffer is one byte larger than expected, so a decoder that produces surplus data shows
    // up as a size mismatch.
    std::vector<uint8_t> out(size + 1);
    size_t total = 0;
    // lha_decoder_read may return fewer bytes than asked for, so it is called until it returns 0
    // or the buffer is full.
    while (total < out.size()) {
        const size_t got = lha_decoder_read(decoder, out.data() + total, out.size() - total);
        if (got == 0)
            break;
        total += got;
    }
    lha_decoder_free(decoder);
    out.resize(total);
    return out;
}

// The fixed seed makes every run produce the same data. An alphabet of 2 yields only the bytes 0
// and 1.
std::vector<uint8_t> randomBytes(size_t size, unsigned seed, int alphabet = 256)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size);
    for (uint8_t &b : data)
        b = uint8_t(random() % unsigned(alphabet));
    return data;
}

TEST(LhaEncoder, RoundTripsThroughLiblhasa)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    inputs.push_back({"one byte", {0x41}});
    inputs.push_back({"two bytes", {0, 0}});
    inputs.push_back({"64 KiB run", std::vector<uint8_t>(65536, 'a')});
    inputs.push_back({"run past a block", std::vector<uint8_t>(300000, 0)});
    inputs.push_back({"incompressible", randomBytes(200000, 1)});
    inputs.push_back({"two-letter alphabet", randomBytes(150000, 2, 2)});
    {
        // Text with repeats at every distance up to past the largest window.
        std::vector<uint8_t> text;
        std::mt19937 random(3);
        const char *words[] = {"archive", "folder ", "entry\n", "header ", "the ", "of "};
        while (text.size() < 400000) {
            const char *w = words[random() % 6];
            text.insert(text.end(), w, w + std::strlen(w));
            // About one word in fifty is followed by up to 200 bytes copied from as far back as
            // 70000 bytes, which is beyond the 2^16 = 65536 bytes reached by the 16-bit setting.
            if (random() % 50 == 0) {
                const size_t back = std::min<size_t>(text.size(), 1 + random() % 70000);
                const size_t from = text.size() - back;
                for (size_t i = 0; i < 200 && from + i < text.size(); ++i)
                    text.push_back(text[from + i]);
            }
        }
        inputs.push_back({"text", text});
    }
    {
        // Every literal and every match length once.
        std::vector<uint8_t> all;
        for (int i = 0; i < 256; ++i)
            all.push_back(uint8_t(i));
        for (int length = 3; length <= 256; ++length)
            all.insert(all.end(), all.begin(), all.begin() + length);
        inputs.push_back({"every symbol", all});
    }
    // The number is the dictionary bit count passed to LhaEncoder, and its output must decode with
    // the liblhasa method of the same name.
    const std::pair<const char *, int> methods[] = {{"-lh5-", 13}, {"-lh6-", 15}, {"-lh7-", 16}};
    for (const auto &[method, bits] : methods) {
        for (const auto &[label, data] : inputs) {
            SCOPED_TRACE(std::string(method) + " " + label);
            const std::vector<uint8_t> packed = LhaEncoder(bits).compress(data.data(), data.size());
            EXPECT_EQ(decode(method, packed, data.size()), data);
            // Long runs must shrink to under 1% of their size. Random data may grow, but by less
            // than 2%.
            if (label == "64 KiB run" || label == "run past a block") {
                EXPECT_LT(packed.size(), data.size() / 100);
            }
            if (label == "incompressible") {
                EXPECT_LT(packed.size(), data.size() + data.size() / 50);
            }
        }
    }
    // Empty input yields empty output, even when the pointer is null.
    EXPECT_TRUE(LhaEncoder(13).compress(nullptr, 0).empty());
}

} // namespace
