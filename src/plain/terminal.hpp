#pragma once
// The terminal of the line-by-line game: the table is never shown, and the keys the line-by-line
// game adds are caught before the game sees them.
#include "base/ports.hpp"
#include "plain/presenter.hpp"

namespace dd::plain {

class PlainTerminal final : public Terminal {
 public:
  // keys: where the keys come from (a line terminal, or a script in tests).
  PlainTerminal(Terminal& keys, Presenter& presenter) : keys_(keys), presenter_(presenter) {}

  void Present(const Console& /*console*/) override {}
  void WaitForInput(double deadline, KeySink& sink) override;
  void Wake() override { keys_.Wake(); }

 private:
  Terminal& keys_;
  Presenter& presenter_;
};

}  // namespace dd::plain
