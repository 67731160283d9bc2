#include "log/choice_fields.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "base/state.hpp"
#include "rules/actions.hpp"

namespace dd {
namespace {

std::string Fixed(double value, const char* format) {
  char text[48];
  if (std::fabs(value) < 5e-5) value = 0;  // no "-0.0000"
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Values(const coach::Figures& f) {
  std::string out;
  const auto add = [&out](std::string_view name, double v) {
    if (!out.empty()) out += '/';
    out += name;
    out += ':' + Fixed(v, "%+.4f");
  };
  if (const auto* c = std::get_if<coach::ChoiceValues>(&f)) {
    for (const PlayerAction action : coach::ChoiceValues::ACTIONS) {
      if (const std::optional<double>& v = (*c)[action]) add(KeyOfAction(action).name, *v);
    }
  } else if (const auto* i = std::get_if<coach::InsuranceValues>(&f)) {
    add("take", i->take);
    add("decline", i->decline);
  }
  return out.empty() ? "?" : out;
}

std::string Cost(const coach::Coach::Priced& p) {
  if (!p.figures || std::holds_alternative<std::monostate>(*p.figures)) return "?";
  const double pounds =
      coach::CostOf(*p.figures, p.choice.prompt, p.choice.chosen) * p.choice.wager;
  return pounds == 0 ? "0" : Fixed(pounds, "%.2f");
}

}  // namespace

std::string FieldsOf(const std::vector<coach::Coach::Priced>& choices,
                     const std::optional<std::optional<coach::Figures>>& roundValue) {
  std::string out;
  const auto fields = [&](std::string_view name, auto&& belongs) {
    std::string values, costs;
    for (const coach::Coach::Priced& p : choices) {
      if (!belongs(p.choice)) continue;
      if (!values.empty()) {
        values += ',';
        costs += ',';
      }
      values += p.figures ? Values(*p.figures) : "?";
      costs += Cost(p);
    }
    if (values.empty()) return;
    out +=
        " " + std::string(name) + "-values=" + values + " " + std::string(name) + "-cost=" + costs;
  };
  const auto action = [](const coach::Coach::ChoiceRecord& c, int hand) {
    return c.prompt == Prompt::Action && c.hand == hand;
  };
  fields("main", [&](const auto& c) { return action(c, MAIN_HAND); });
  fields("split", [&](const auto& c) { return action(c, SPLIT_HAND); });
  fields("insurance", [](const auto& c) { return c.prompt == Prompt::Insurance; });
  if (roundValue) {
    const coach::RoundValue* v =
        *roundValue ? std::get_if<coach::RoundValue>(&**roundValue) : nullptr;
    out += " round-value=" + (v ? Fixed(v->best, "%+.4f") : std::string("?"));
  }
  return out;
}

namespace {

// The round's value, once asked for: none before the first round ended.
std::optional<std::optional<coach::Figures>> RoundValueOf(const coach::Coach& coach) {
  if (coach.LastRoundValueJob() == 0) return std::nullopt;
  return coach.Ready(coach.LastRoundValueJob());
}

}  // namespace

std::string ChoiceFields(const coach::Coach& coach) {
  return FieldsOf(coach.LastRoundChoices(), RoundValueOf(coach));
}

std::function<std::optional<std::string>(bool now)> PriceLastRound(const coach::Coach& coach) {
  // Each figure is kept once seen: the coach forgets figures it no longer needs itself.
  struct Round {
    std::vector<coach::Coach::Priced> choices;
    int valueJob = 0;
    std::optional<std::optional<coach::Figures>> value;
  };
  auto round = std::make_shared<Round>(
      Round{coach.LastRoundChoices(), coach.LastRoundValueJob(), RoundValueOf(coach)});
  return [&coach, round](bool now) -> std::optional<std::string> {
    bool ready = true;
    for (coach::Coach::Priced& p : round->choices) {
      if (!p.figures) p.figures = coach.Ready(p.choice.job);
      ready = ready && p.figures.has_value();
    }
    if (round->value && !*round->value) {
      *round->value = coach.Ready(round->valueJob);
      ready = ready && round->value->has_value();
    }
    if (!ready && !now) return std::nullopt;
    return FieldsOf(round->choices, round->value);
  };
}

}  // namespace dd
