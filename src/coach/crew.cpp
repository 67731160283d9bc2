#include "coach/crew.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

namespace dd::coach {

EngineCrew::EngineCrew(int helpers, std::size_t budgetBytes) {
  for (int i = 0; i < helpers; ++i) helpers_.push_back(std::make_unique<odds::Engine>(budgetBytes));
}

int EngineCrew::HelpersForThisMachine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u)) - 1;
}

odds::Spread EngineCrew::For(odds::Engine& own) {
  return [this, &own](std::size_t count, const odds::SplitPiece& piece) {
    return Run(own, count, piece);
  };
}

bool EngineCrew::Run(odds::Engine& own, std::size_t count, const odds::SplitPiece& piece) {
  const std::lock_guard one(running_);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex leftMutex;
  std::vector<std::size_t> left;  // pieces a helper let go of (out of room, or stopped)
  // Pieces next to each other share most of their work: each engine takes them in runs, long
  // while many are left and shorter towards the end, so that the last runs end close together.
  const std::size_t engines = helpers_.size() + 1;
  const auto take = [&](std::size_t& end) -> std::optional<std::size_t> {
    std::size_t i = next.load();
    do {
      if (i >= count) return std::nullopt;
      end = i + std::max<std::size_t>(1, (count - i) / (engines * RUN_SHARE));
    } while (!next.compare_exchange_weak(i, end));
    return i;
  };
  const auto help = [&](odds::Engine& engine) {
    std::size_t end = 0;
    for (std::optional<std::size_t> i = take(end); i; i = take(end)) {
      for (std::size_t k = *i; k < end; ++k) {
        bool done = false;
        if (!failed.load()) {
          try {
            done = piece(engine, k);
          } catch (const std::exception&) {
            // Out of room, say: the caller's engine works it out, or fails there.
          }
        }
        if (!done) {
          const std::lock_guard lock(leftMutex);
          for (std::size_t j = k; j < end; ++j) left.push_back(j);
          return;
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (const auto& e : helpers_) {
    try {
      threads.emplace_back(help, std::ref(*e));
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer helpers
    }
  }
  const auto joinHelpers = [&] {
    for (std::thread& t : threads) t.join();
    threads.clear();
    for (const auto& e : helpers_) {
      e->Resume();
      // What a helper kept of this split's rounds after a reshuffle goes with it: the next
      // split's pieces seldom meet them, and they are the room of a query each.
      e->Clear();
    }
  };
  bool ok = true;
  try {
    std::size_t end = 0;
    for (std::optional<std::size_t> i = take(end); ok && i; i = take(end)) {
      for (std::size_t k = *i; ok && k < end; ++k) ok = piece(own, k);
    }
  } catch (...) {
    failed.store(true);
    for (const auto& e : helpers_) e->Stop();
    joinHelpers();
    throw;
  }
  if (!ok) {
    // The caller's engine was stopped: so is the split.
    failed.store(true);
    for (const auto& e : helpers_) e->Stop();
  }
  joinHelpers();
  for (std::size_t k = 0; ok && k < left.size(); ++k) ok = piece(own, left[k]);
  return ok;
}

}  // namespace dd::coach
