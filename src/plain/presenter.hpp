#pragma once
// The line-by-line game: the round's events as lines of words, each written once, in the order
// they happen. Nothing is read back from the table's cells.
#include <string>
#include <string_view>
#include <vector>

#include "game/observer.hpp"
#include "plain/output.hpp"

namespace dd::coach {
class Coach;
}

namespace dd::plain {

// The keys the line-by-line game adds. The table uses neither at any prompt; they are caught
// before the game sees them.
inline constexpr std::string_view SITUATION_KEY = "?";
inline constexpr std::string_view FIGURES_KEY = "=";

// The game's card number (1-52) as words: "the six of spades".
[[nodiscard]] std::string CardName(int card);
// Pounds as a line says them: "£20", "£7.50", "minus £10".
[[nodiscard]] std::string Money(double pounds);
// Code page 437 text as UTF-8, trailing blanks gone.
[[nodiscard]] std::string Words(std::string_view cp437);

class Presenter final : public RoundObserver {
 public:
  // coach: where --coach is on, the figures FIGURES_KEY reads; none otherwise.
  explicit Presenter(PlainOutput& out, coach::Coach* coach = nullptr) : out_(out), coach_(coach) {}

  // The start lines: the game's name, the house rules, the keys. Before the game starts.
  void Start(const Game& game);
  // SITUATION_KEY: the dealer's cards, each hand with its total, the stake, the balance and
  // the cards left.
  void Situation();
  // FIGURES_KEY: the coach's figures for the question being asked.
  void Figures();
  void KeyPressed() { out_.KeyPressed(); }

  void Asked(const Game& game, Prompt prompt) override;
  void InsuranceAnswered(const Game& game, bool taken) override;
  void CardDealt(const Game& game, int hand, int card) override;
  void PairSplit(const Game& game) override;
  void ActionTaken(const Game& game, int hand, PlayerAction action) override;
  void Settled(const Game& game, int hand, Outcome outcome, double amount) override;
  void RoundEnded(const Game& game) override;
  void RoundLeft(const Game& game) override;
  void HoleCardShown(const Game& game, int card) override;
  void CardsReturned(const Game& game) override;
  void MessageShown(const Game& game, std::string_view text) override;
  void WagerTyped(const Game& game, std::string_view typed, bool erased) override;
  void SoundSwitched(const Game& game) override;
  void GameEnded(const Game& game, bool saved) override;

 private:
  void Say(const std::string& line) { out_.Line(line); }
  [[nodiscard]] std::string HandName(int hand, bool capital) const;
  [[nodiscard]] std::string HandLine(int hand) const;

  PlainOutput& out_;
  coach::Coach* coach_;
  const Game* game_ = nullptr;
  // The cards of each hand as the player has seen them; the hole card once it is shown.
  std::vector<int> dealer_, main_, split_;
  int hole_ = 0;
  bool holeShown_ = false;
  bool splitRound_ = false;
  bool inRound_ = false;
  Prompt asking_ = Prompt::Wager;
  bool askingNow_ = false;
  std::string lastPrompt_;
  std::string typed_;        // the wager typed so far at the wager prompt
  bool wagerAsked_ = false;  // the first wager prompt gave the keys; the later ones are short
};

}  // namespace dd::plain
