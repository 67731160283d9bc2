/*
 * Turns the events of a blackjack game into short lines of plain text meant to be read aloud, and
 * hands each one to Say. It keeps its own lists of the dealer's, main and split cards, filled as
 * cards are dealt, rearranged by a split, and cleared when the cards go back or a new wager is
 * asked. From these lists come the totals and card names, both in the event lines and in
 * Situation, which tells the table again on demand. Whether the round is split decides how hands
 * are named, which verb form follows and whether 21 in two cards is a blackjack. The last question
 * is kept so that it can be repeated while it is still open, and Figures reads out the coach's
 * model.
 */
#include "plain/presenter.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "base/text.hpp"
#include "coach/coach.hpp"
#include "game/game.hpp"
#include "rules/cards.hpp"
#include "rules/rules.hpp"

namespace dd::plain {
namespace {

// Ranks run from 1 to 13, so slot 0 is an unused filler and a rank indexes the array directly.
constexpr std::array<std::string_view, 14> RANK_WORDS = {"",     "ace",  "two",   "three", "four",
                                                         "five", "six",  "seven", "eight", "nine",
                                                         "ten",  "jack", "queen", "king"};
// By quarter of the deck, as the faces draw them.
constexpr std::array<std::string_view, 4> SUIT_WORDS = {"spades", "diamonds", "hearts", "clubs"};

// Cards are numbered from 1, thirteen to a suit: card 13 gives 12 % 13 + 1 = 13, a king, and card
// 14 gives 13 % 13 + 1 = 1, the next suit's ace.
int RankOf(int card) {
  return (card - 1) % 13 + 1;
}

// soft means that at least one ace still counts 11 in total.
struct Total {
  int total = 0;
  bool soft = false;
};

// The best total of the cards: each ace 11 until that would bust, then 1.
Total TotalOf(const std::vector<int>& cards) {
  Total t;
  int softAces = 0;
  for (const int card : cards) {
    const int rank = RankOf(card);
    t.total += ValueOfRank(rank);
    if (rank == ACE) ++softAces;
  }
  // Ace, ace, nine adds up to 31 with two soft aces; one drop makes it 21 and leaves one ace at
  // 11, so the result is soft 21.
  while (t.total > BLACKJACK && softAces > 0) {
    t.total -= SOFT_ACE_DROP;
    --softAces;
  }
  t.soft = softAces > 0;
  return t;
}

// natural: two cards of 21 are a blackjack (not in a split hand).
std::string TotalText(const std::vector<int>& cards, bool natural = true) {
  const Total t = TotalOf(cards);
  // The size test keeps three sevens at "21", and with natural false an ace and a king read "soft
  // 21".
  if (natural && cards.size() == 2 && t.total == BLACKJACK) return "blackjack";
  return (t.soft ? "soft " : "") + std::to_string(t.total);
}

std::string CardList(const std::vector<int>& cards) {
  std::string text;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // The last card is joined by "and", the ones before it by commas: "a, b and c". One card gets
    // no joiner, and an empty list gives empty text.
    if (i > 0) text += i + 1 == cards.size() ? " and " : ", ";
    text += CardName(cards[i]);
  }
  return text;
}

// A value in units of the wager, as the coach's pane writes it: "+1.2%".
std::string Percent(double units) {
  char text[32];
  // Rounded to a tenth of a percent before printing: 0.01234 becomes 12.34, then 12, then 1.2. A
  // tiny loss such as -0.0004 rounds to negative zero, which the test below replaces by plain zero
  // so that it prints "+0.0%" and not "-0.0%".
  const double v = std::round(units * 1000.0) / 10.0;
  std::snprintf(text, sizeof text, "%+.1f%%", v == 0 ? 0.0 : v);
  return text;
}

std::string_view ActionWord(PlayerAction action) {
  // The words must stand in the order IndexOf gives the actions. The views stay valid after the
  // return because string literals live as long as the program.
  constexpr std::array<std::string_view, ACTION_COUNT> WORDS = {"stand", "hit", "double", "split"};
  return WORDS[IndexOf(action)];
}

int CardsInDeck(const GameState& s) {
  int n = 0;
  // A mark of 0 counts the card as in the deck; slot 0 is skipped because no card has that number.
  for (int k = 1; k <= DECK_SIZE; ++k) n += s.cardRoundMark[static_cast<std::size_t>(k)] == 0;
  return n;
}

}  // namespace

std::string CardName(int card) {
  // The number indexes both word tables below, so it is checked first: 53 would ask for suit 4,
  // one past the end.
  if (card < 1 || card > DECK_SIZE) return "a card";
  // Card 27 has rank 26 % 13 + 1 = 1 and suit 26 / 13 = 2: "the ace of hearts".
  return "the " + std::string(RANK_WORDS[static_cast<std::size_t>(RankOf(card))]) + " of " +
         std::string(SUIT_WORDS[static_cast<std::size_t>((card - 1) / 13)]);
}

std::string Money(double pounds) {
  const double v = std::round(std::fabs(pounds) * 100.0) / 100.0;
  char text[64];
  // Decided on the rounded amount, so 9.999 reads "10" and not "10.00". An amount that rounds to
  // nothing, such as -0.001, also loses its "minus" below.
  if (v == std::floor(v)) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else {
    std::snprintf(text, sizeof text, "%.2f", v);
  }
  // Thousands grouped, as the table writes its amounts. The sign is a word: a screen reader
  // reads "-£10" as "pound ten", dropping the minus.
  return std::string(pounds < 0 && v != 0 ? "minus " : "") + "\u00A3" + Grouped(text);
}

// Converts code page 437 text to UTF-8 and squeezes each run of spaces to one, with none at either
// end.
std::string Words(std::string_view cp437) {
  std::string out;
  bool blank = false;
  for (const char c : cp437) {
    if (c == ' ') {
      // A space is only remembered here and written before the next visible character, so trailing
      // spaces never reach the output, and leading ones are dropped while out is empty.
      blank = !out.empty();
      continue;
    }
    // No blank between the pound sign and the figure a money pattern pads out.
    if (blank && !out.ends_with("\u00A3")) out += ' ';
    blank = false;
    // char may be signed, which would make 0x9C negative and miss the comparisons below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x9C) {
      out += "\u00A3";
    } else if (byte == 0xF7) {
      out += "\u2248";
    } else if (byte < 0x20 || byte >= 0x80) {
      out += '?';  // a glyph of the picture: no line has one
    } else {
      out += c;
    }
  }
  return out;
}

std::string Presenter::HandName(int hand, bool capital) const {
  // "You" takes a plural verb and a named hand a singular one, so callers pick "win" or "wins" by
  // the same flag.
  if (!splitRound_) return capital ? "You" : "you";
  const char* name = hand == MAIN_HAND ? "first hand" : "second hand";
  std::string text = name;
  if (capital) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string Presenter::HandLine(int hand) const {
  const std::vector<int>& cards = hand == MAIN_HAND ? main_ : split_;
  const std::string who = HandName(hand, true);
  // The total first: on a braille line of 40 cells it shows without panning.
  return who + (splitRound_ ? " has " : " have ") + TotalText(cards, !splitRound_) + ": " +
         CardList(cards) + ".";
}

void Presenter::Start(const Game& game) {
  game_ = &game;
  Say("dealerduel: blackjack, one line at a time.");
  Say("Rules: blackjack pays 3 to 2, insurance 2 to 1, one split a round. The dealer hits soft "
      "17. Five cards under 21 win twice the wager.");
  Say("House limit " + Money(HOUSE_LIMIT) + ".");
  Say("Keys: type a wager and RETURN. RETURN stand, H hit, D double, S split. Y or N "
      "insurance. F10 sound. ESC or F1 save and leave.");
  Say(std::string(SITUATION_KEY) + " repeats the situation" +
      (coach_ != nullptr ? ", " + std::string(FIGURES_KEY) + " reads the coach's figures." : "."));
}

void Presenter::Asked(const Game& game, Prompt prompt) {
  game_ = &game;
  const GameState& s = game.state;
  asking_ = prompt;
  askingNow_ = true;
  switch (prompt) {
    case Prompt::Wager:
      // CardsReturned empties only the card lists; holeShown_ and splitRound_ last until this
      // point, where the new round starts clean.
      dealer_.clear();
      main_.clear();
      split_.clear();
      holeShown_ = false;
      splitRound_ = false;
      typed_.clear();
      lastPrompt_ =
          "Wager? Balance " + Money(s.Balance) + ". Type an amount and RETURN, ESC to leave.";
      // Heard every round, the whole prompt is long: the balance was said as the round ended,
      // and the keys were said once; SITUATION_KEY says it whole.
      if (wagerAsked_) {
        Say("Wager?");
        // Skips the Say at the end, which would read the long prompt; lastPrompt_ already holds it
        // for Situation.
        return;
      }
      wagerAsked_ = true;
      break;
    case Prompt::Insurance:
      lastPrompt_ = "Insurance for " + Money(s.wager * INSURANCE_STAKE) + "? Y or N.";
      break;
    case Prompt::Action: {
      const RoundState& r = game.round;
      const bool canDouble = CanDouble(r.playerCardCount);
      const bool canSplit = CanSplit(r.splitState, r.playerCardCount,
                                     s.cardRank[static_cast<std::size_t>(s.playerFirstCard)],
                                     s.cardRank[static_cast<std::size_t>(s.playerSecondCard)]);
      std::string ask;
      // Split is tested first because its question also names double.
      if (canSplit) {
        ask = "stand, hit, double or split? RETURN, H, D or S.";
      } else if (canDouble) {
        ask = "stand, hit or double? RETURN, H or D.";
      } else {
        ask = "stand or hit? RETURN or H.";
      }
      if (splitRound_) {
        lastPrompt_ = HandName(s.currentHand, true) + ", " +
                      TotalText(s.currentHand == MAIN_HAND ? main_ : split_, false) + ": " + ask;
      } else {
        ask[0] = static_cast<char>(ask[0] - 'a' + 'A');
        lastPrompt_ = ask;
      }
      break;
    }
  }
  Say(lastPrompt_);
}

void Presenter::InsuranceAnswered(const Game& /*game*/, bool taken) {
  askingNow_ = false;
  Say(taken ? "Insurance taken." : "No insurance.");
}

void Presenter::CardDealt(const Game& game, int hand, int card) {
  game_ = &game;
  if (hand == DEALER_HAND) {
    if (game.round.hideNextCard != 0) {
      // Kept out of dealer_, so neither a total nor Situation can give the card away before
      // HoleCardShown adds it.
      hole_ = card;  // face down: it has its line when it is turned over
      return;
    }
    dealer_.push_back(card);
    if (dealer_.size() == 1) {
      Say("Dealer shows " + CardName(card) + ".");
    } else {
      Say("Dealer draws " + CardName(card) + ": " + TotalText(dealer_) + ".");
    }
    return;
  }
  std::vector<int>& cards = hand == MAIN_HAND ? main_ : split_;
  cards.push_back(card);
  // After a split each list is back to one card, so the next card to each hand makes two and the
  // whole hand is read again.
  if (cards.size() == 1) return;  // told with the second
  if (cards.size() == 2) {
    Say(HandLine(hand));
  } else {
    Say(HandName(hand, true) + (splitRound_ ? " draws " : " draw ") + CardName(card) + ": " +
        TotalText(cards) + ".");
  }
}

void Presenter::PairSplit(const Game& /*game*/) {
  splitRound_ = true;
  if (main_.size() == 2) {
    // The second card has to be copied before main_ is cut down to its first.
    split_ = {main_[1]};
    main_.resize(1);
  }
  Say("First hand: " + CardName(main_.front()) + ". Second hand: " + CardName(split_.front()) +
      ".");
}

void Presenter::ActionTaken(const Game& game, int hand, PlayerAction action) {
  askingNow_ = false;
  const GameState& s = game.state;
  switch (action) {
    case PlayerAction::Double:
      // The stake is read from the game state, so the line tells whatever handBet holds at the
      // time of the call.
      Say(HandName(hand, true) + (splitRound_ ? " doubles" : " double") + ": stake " +
          Money(s.handBet[static_cast<std::size_t>(hand)]) + ".");
      return;
    case PlayerAction::Stand:
      Say(HandName(hand, true) + (splitRound_ ? " stands on " : " stand on ") +
          TotalText(hand == MAIN_HAND ? main_ : split_, !splitRound_) + ".");
      return;
    case PlayerAction::Split:
      Say("You split the pair.");
      return;
    case PlayerAction::Hit:
      return;  // the card's line follows
  }
}

void Presenter::Settled(const Game& game, int hand, Outcome outcome, double amount) {
  const std::string who = HandName(hand, true);
  const bool plural = !splitRound_;
  switch (outcome) {
    case Outcome::Win:
      Say(who + (plural ? " win " : " wins ") + Money(amount) + ".");
      return;
    case Outcome::Loss:
      // dealer_ has two cards only once the hole card has been added, so this wording depends on
      // HoleCardShown coming before the settlement.
      if (!splitRound_ && dealer_.size() == 2 && TotalOf(dealer_).total == BLACKJACK) {
        Say("The dealer has blackjack: you lose " + Money(-amount) + ".");
      } else {
        // A loss arrives as a negative amount; the sign is turned so that Money does not add
        // "minus" after "lose".
        Say(who + (plural ? " lose " : " loses ") + Money(-amount) + ".");
      }
      return;
    case Outcome::Push:
      Say(splitRound_ ? who + ": push." : "Push.");
      return;
    case Outcome::Natural:
      Say("Blackjack: you win " + Money(amount) + ".");
      return;
    case Outcome::FiveCards:
      Say("Five cards: " + HandName(hand, false) + (plural ? " win " : " wins ") + Money(amount) +
          ".");
      return;
    case Outcome::InsuranceWon:
      Say("Insurance pays " + Money(amount) + ".");
      return;
    case Outcome::InsuranceLost:
      Say("Insurance loses " + Money(-amount) + ".");
      return;
  }
  (void)game;
}

void Presenter::RoundEnded(const Game& game) {
  askingNow_ = false;
  Say("Balance " + Money(game.state.Balance) + ".");
}

void Presenter::RoundLeft(const Game& /*game*/) {
  Say("You leave in the middle of the round: its wager is neither won nor lost.");
}

void Presenter::HoleCardShown(const Game& /*game*/, int card) {
  // A second report of the same hole card would otherwise insert it twice and spoil the dealer's
  // total.
  if (holeShown_) return;
  holeShown_ = true;
  // Placed right after the up card, which keeps the list in the order of dealing.
  dealer_.insert(dealer_.begin() + (dealer_.empty() ? 0 : 1), card);
  Say("Dealer has " + TotalText(dealer_) + ": the hole card is " + CardName(card) + ".");
}

void Presenter::CardsReturned(const Game& /*game*/) {
  dealer_.clear();
  main_.clear();
  split_.clear();
}

void Presenter::MessageShown(const Game& /*game*/, std::string_view text) {
  // A message of nothing but spaces becomes empty and is not said.
  const std::string line = Words(text);
  if (!line.empty()) Say(line);
}

void Presenter::WagerTyped(const Game& /*game*/, std::string_view typed, bool erased) {
  typed_ = typed;
  out_.Typed(typed, erased);
}

void Presenter::SoundSwitched(const Game& game) {
  Say(game.state.soundOn ? "Sound on." : "Sound off.");
}

void Presenter::GameEnded(const Game& game, bool saved) {
  if (saved) {
    Say("Balance " + Money(game.state.Balance) + " saved in " + game.balancePath + ".");
  } else {
    Say("No balance was saved: none had been loaded.");
  }
}

void Presenter::Situation() {
  if (game_ == nullptr) return;
  const GameState& s = game_->state;
  // With no dealer's card on the table the hands and stakes are left out, and only the balance,
  // the deck and any open question are told.
  if (!dealer_.empty()) {
    if (dealer_.size() == 1) {
      Say("Dealer shows " + CardName(dealer_.front()) + ".");
    } else {
      Say("Dealer has " + TotalText(dealer_) + ": " + CardList(dealer_) + ".");
    }
    // A lone first card is not read yet, except in a split round, where one card is a hand.
    if (main_.size() >= 2 || splitRound_) Say(HandLine(MAIN_HAND));
    if (splitRound_) Say(HandLine(SPLIT_HAND));
    if (splitRound_) {
      Say("Stakes " + Money(s.handBet[MAIN_HAND]) + " and " + Money(s.handBet[SPLIT_HAND]) + ".");
    } else {
      Say("Stake " + Money(s.handBet[MAIN_HAND]) + ".");
    }
  }
  Say("Balance " + Money(s.Balance) + ". " + std::to_string(CardsInDeck(s)) +
      " cards in the deck.");
  if (!askingNow_) return;
  Say(lastPrompt_);
  if (asking_ == Prompt::Wager && !typed_.empty()) Say("Typed so far: " + typed_ + ".");
}

void Presenter::Figures() {
  if (coach_ == nullptr) {
    Say("No coach: start the game with --coach for its figures.");
    return;
  }
  // One copy serves all the tests below, so the figures read belong to the same moment as the
  // checks. Failure and unfinished work are ruled out before any figure is read.
  const coach::PaneModel m = coach_->Model();
  if (m.failed) {
    Say("The coach could not work this out.");
    return;
  }
  if (m.working || m.splitWorking) {
    Say("The coach is still working it out: press " + std::string(FIGURES_KEY) + " again.");
    return;
  }
  // The question asked and its figures must both be there; otherwise control falls through to the
  // last line of the method.
  if (m.asking == coach::Asking::Action && m.choices) {
    std::string line;
    for (const ActionKey& k : ACTION_KEYS) {
      const auto& v = (*m.choices)[k.action];
      // An action without a value is left out, giving for example "Stand -12.5%, hit -3.1%. Best:
      // hit."
      if (!v) continue;
      if (!line.empty()) line += ", ";
      line += std::string(ActionWord(k.action)) + " " + Percent(*v);
    }
    line[0] = static_cast<char>(line[0] - 'a' + 'A');
    Say(line + ". Best: " + std::string(ActionWord(m.choices->Best())) + ".");
    return;
  }
  if (m.asking == coach::Asking::Insurance && m.insurance) {
    // On equal values the comparison is false and the advice is to decline.
    Say("Take " + Percent(m.insurance->take) + ", decline " + Percent(m.insurance->decline) +
        ". Best: " + (m.insurance->take > m.insurance->decline ? "take." : "decline."));
    return;
  }
  if (m.asking == coach::Asking::NextRound && m.round) {
    // Percent always writes a sign first; substr(1) removes it from the two chances, so 0.045
    // reads "4.5%" and not "+4.5%".
    Say("This round is worth " + Percent(m.round->best) + " of the wager" +
        (m.roundApproximate ? ", about" : "") + ". Your blackjack " +
        Percent(m.round->playerNatural).substr(1) + ", the dealer's " +
        Percent(m.round->dealerNatural).substr(1) + ".");
    return;
  }
  Say("The coach has no figures for this moment.");
}

}  // namespace dd::plain
