/*
 * Turns the coach's priced decisions and round value into the coach fields of a LoggedRound.
 * ChoiceFields formats whatever is ready at once, while PriceLastRound returns a function to be
 * called again until it says true. Both fill the record through AddChoiceFields, which appends in
 * the order of the choices, so a hand's values and costs stay in step, entry for entry.
 */
#include "log/choice_fields.hpp"

#include <memory>
#include <optional>
#include <vector>

#include "base/state.hpp"
#include "rules/actions.hpp"

namespace dd {
namespace {

LoggedValues ValuesOf(const coach::Figures& f) {
  LoggedValues out;
  out.known = true;
  if (const auto* c = std::get_if<coach::ChoiceValues>(&f)) {
    for (const ActionKey& k : ACTION_KEYS) out.of[IndexOf(k.action)] = (*c)[k.action];
  } else if (const auto* i = std::get_if<coach::InsuranceValues>(&f)) {
    out.of[static_cast<std::size_t>(LoggedChoice::Take)] = i->take;
    out.of[static_cast<std::size_t>(LoggedChoice::Decline)] = i->decline;
  }
  return out;
}

// What the choice gave away, in pounds; unknown without its figures.
LoggedFigure CostOf(const coach::Coach::Priced& p) {
  LoggedFigure out;
  out.present = true;
  // Figures that have not come and figures that came as monostate both leave the cost present but
  // unknown.
  if (!p.figures || std::holds_alternative<std::monostate>(*p.figures)) return out;
  out.known = true;
  // coach::CostOf counts in units of the wager: 0.05 given away at a wager of 20 is logged as 1
  // pound.
  out.value = coach::CostOf(*p.figures, p.choice.prompt, p.choice.chosen) * p.choice.wager;
  return out;
}

void AddChoice(const coach::Coach::Priced& p, Few<LoggedValues, MAX_LOGGED_DECISIONS>& values,
               Few<LoggedFigure, MAX_LOGGED_DECISIONS>& costs) {
  (void)values.push_back(p.figures ? ValuesOf(*p.figures) : LoggedValues{});
  (void)costs.push_back(CostOf(p));
}

}  // namespace

void AddChoiceFields(const std::vector<coach::Coach::Priced>& choices,
                     const std::optional<std::optional<coach::Figures>>& roundValue,
                     LoggedRound& into) {
  for (const coach::Coach::Priced& p : choices) {
    const coach::Coach::ChoiceRecord& c = p.choice;
    if (c.prompt == Prompt::Action && (c.hand == MAIN_HAND || c.hand == SPLIT_HAND)) {
      LoggedHand& hand = c.hand == MAIN_HAND ? into.main : into.split;
      hand.hasValues = hand.hasCost = true;
      AddChoice(p, hand.values, hand.cost);
    } else if (c.prompt == Prompt::Insurance && !into.hasInsuranceValues) {
      // The record has room for one insurance decision, so the first is kept.
      into.hasInsuranceValues = true;
      into.insuranceValues = p.figures ? ValuesOf(*p.figures) : LoggedValues{};
      into.insuranceCost = CostOf(p);
    }
  }
  // An empty outer optional leaves round-value out; a set one with nothing inside makes it present
  // but unknown.
  if (roundValue) {
    into.roundValue.present = true;
    const coach::RoundValue* v =
        *roundValue ? std::get_if<coach::RoundValue>(&**roundValue) : nullptr;
    if (v) {
      into.roundValue.known = true;
      into.roundValue.value = v->best;
    }
  }
}

namespace {

// The round's value, once asked for: none before the first round ended.
std::optional<std::optional<coach::Figures>> RoundValueOf(const coach::Coach& coach) {
  if (coach.LastRoundValueJob() == 0) return std::nullopt;
  return coach.Ready(coach.LastRoundValueJob());
}

}  // namespace

std::string ChoiceFields(const coach::Coach& coach) {
  LoggedRound round;
  AddChoiceFields(coach.LastRoundChoices(), RoundValueOf(coach), round);
  return FormatCoachFields(round);
}

std::function<bool(bool now, LoggedRound& round)> PriceLastRound(const coach::Coach& coach) {
  // Each figure is kept once seen: the coach forgets figures it no longer needs itself.
  struct Round {
    std::vector<coach::Coach::Priced> choices;
    int valueJob = 0;
    std::optional<std::optional<coach::Figures>> value;
  };
  auto round = std::make_shared<Round>(
      Round{coach.LastRoundChoices(), coach.LastRoundValueJob(), RoundValueOf(coach)});
  // The coach is held by reference and must outlive this function. Copies of the function share
  // one Round, so a figure seen through one is there for the others.
  return [&coach, round](bool now, LoggedRound& into) {
    bool ready = true;
    // No early exit: each call asks for every figure still missing, even after one is found not
    // ready.
    for (coach::Coach::Priced& p : round->choices) {
      if (!p.figures) p.figures = coach.Ready(p.choice.job);
      ready = ready && p.figures.has_value();
    }
    if (round->value && !*round->value) {
      *round->value = coach.Ready(round->valueJob);
      ready = ready && round->value->has_value();
    }
    // Nothing is added to the record before this point, so a false return can be retried. After
    // true, another call on the same record would append the decisions twice; HandLog::Flush stops
    // at the first true.
    if (!ready && !now) return false;
    AddChoiceFields(round->choices, round->value, into);
    return true;
  };
}

}  // namespace dd
