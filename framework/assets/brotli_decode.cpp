/*
 * Decodes a Brotli stream with the streaming decoder into a buffer that doubles whenever the
 * decoder asks for more room, then trims it to what was written.
 */
#include "framework/assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace fw {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<uint8_t>> brotli_decompress(std::span<const uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // At least one byte, so the output pointer points into real storage even for an empty input.
  std::vector<uint8_t> out(std::max<size_t>(stream.size(), 1));
  size_t written = 0;
  size_t available_in = stream.size();
  const uint8_t* next_in = stream.data();
  for (;;) {
    // Recomputed on each pass because resizing may move the buffer.
    size_t available_out = out.size() - written;
    uint8_t* next_out = out.data() + written;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out counts the room left, so the written total is recovered from it. For example,
    // a 100-byte stream decoding to 350 bytes fills 100, grows to 200, then to 400, and is resized
    // to 350 at the end.
    written = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the last meta-block mean the stored stream is not what the build wrote.
        if (available_in != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace fw
