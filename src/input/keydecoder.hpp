#pragma once
// Turns the bytes a terminal sends into PC key texts and hotkey presses.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/services.hpp"

namespace dd {

struct DecoderOptions {
  // On the Linux console and rxvt, Shift+F1 sends the same bytes as F11 (ESC [ 23 ~), and
  // Shift+F10 those of F20 (ESC [ 34 ~).
  bool shiftedFunctionKeysAsF11 = false;
};

class KeyDecoder {
 public:
  // A lone ESC is a key of its own once this long has passed with nothing after it.
  static constexpr double ESC_DELAY = 0.025;

  explicit KeyDecoder(DecoderOptions options = {}) : options_(options) {}

  // Decodes bytes as they arrive; a sequence may be split across calls anywhere.
  void Feed(std::string_view bytes, KeySink& sink);
  // True while an escape sequence (or a multi-byte character) has begun but not ended:
  // the caller calls Timeout() after ESC_DELAY without more bytes.
  [[nodiscard]] bool Pending() const { return !pending_.empty(); }
  // Nothing more came: a lone ESC becomes the ESC key, anything else begun is swallowed.
  void Timeout(KeySink& sink);

 private:
  void FeedByte(std::uint8_t byte, KeySink& sink);
  void FinishSequence(KeySink& sink);

  DecoderOptions options_;
  std::string pending_;
};

}  // namespace dd
