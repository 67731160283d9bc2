#pragma once
// The table of small decks and situations the oracle prices, shared by its own checks and by
// the comparison with the coach.
#include <string>
#include <utility>
#include <vector>

#include "coach/oracle.hpp"

namespace dd::oracle {

enum class Query { Prompt, Insurance, NextRound, Dealer };

struct Case {
  const char* name;
  Query query;
  Deck deck;     // as the player knows it at the wager prompt of the round
  Situation at;  // Insurance and Dealer: the up card and the player's two cards in main
  std::string choices = AllActionKeys();  // Prompt: the choices valued
  bool naturalRuledOut = false;           // Dealer
  double prune = 0;                       // what the oracle may drop (Options::prune)
  // Minutes for the coach's exact split (a whole round of a 24-card deck): compared only on
  // request.
  bool slow = false;
};

inline Deck DeckOf(std::initializer_list<std::pair<int, int>> counts, int faceDown = 0) {
  Deck d;
  for (auto [rank, n] : counts) d.unseen[static_cast<std::size_t>(rank)] = n;
  d.faceDown = faceDown;
  return d;
}

inline std::vector<Case> Cases() {
  const Deck tens = DeckOf({{10, 4}, {11, 4}, {12, 4}, {13, 4}});
  std::vector<Case> c;
  const auto prompt = [&](const char* name, Deck d, Situation at, std::string choices) {
    c.push_back(Case{name, Query::Prompt, d, std::move(at), std::move(choices)});
  };
  prompt("20 on tens against a six, one ten left", DeckOf({{6, 1}, {10, 4}}), Hand(6, {10, 10}),
         "0HD");
  prompt("20 on a pair of tens, only tens left", tens, Hand(11, {10, 10}), "0HD");
  prompt("16 against a ten, small cards left", DeckOf({{2, 3}, {3, 2}, {6, 1}, {10, 3}}),
         Hand(10, {10, 6}), "0HD");
  prompt("soft 12 against a queen after a hit", DeckOf({{1, 2}, {10, 4}, {12, 4}}),
         Hand(12, {1, 1, 10}), "0H");
  prompt("15 against a ten, one card face down earlier", DeckOf({{4, 2}, {5, 2}, {10, 4}}, 1),
         Hand(10, {10, 5}), "0HD");
  prompt("the split hand after the main hand stood", DeckOf({{8, 4}, {2, 3}, {10, 2}}),
         SplitHand(10, {8, 2}, {8, 2}), "0HD");
  prompt("the split hand after the main hand doubled", DeckOf({{8, 4}, {2, 3}, {3, 1}, {10, 2}}),
         SplitHand(10, {8, 3, 10}, {8, 2}, true), "0HD");
  // A split on a tiny deck plays both hands on after a likely reshuffle (minutes); on 24 cards
  // a reshuffle's chance is below 1e-13 a draw and those branches are dropped.
  {
    Case k{"a pair of nines against a ten, 24 cards", Query::Prompt,
           DeckOf({{1, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}}), Hand(10, {9, 9}), "0S"};
    k.prune = 1e-13;
    c.push_back(k);
  }
  const auto insurance = [&](const char* name, Deck d, std::vector<int> hand) {
    c.push_back(Case{name, Query::Insurance, d, Hand(1, std::move(hand))});
  };
  insurance("19 against an ace, two tens of four unseen", DeckOf({{1, 2}, {9, 2}, {10, 3}}),
            {9, 10});
  insurance("19 against an ace, one card face down earlier", DeckOf({{1, 1}, {13, 3}, {9, 3}}, 1),
            {9, 13});
  const auto dealer = [&](const char* name, Deck d, int up, std::vector<int> hand, bool out) {
    Case k{name, Query::Dealer, d, Hand(up, std::move(hand))};
    k.naturalRuledOut = out;
    c.push_back(k);
  };
  dealer("a six up, the last ten to draw", DeckOf({{6, 1}, {10, 4}}), 6, {10, 10}, true);
  dealer("an ace up before the check", DeckOf({{1, 1}, {10, 4}, {12, 2}, {7, 2}}), 1, {7, 12},
         false);
  dealer("an ace up after the check", DeckOf({{1, 1}, {10, 4}, {12, 2}, {7, 2}, {6, 2}}), 1,
         {7, 12}, true);
  dealer("a five up, small cards", DeckOf({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {10, 2}}), 5, {10, 2},
         true);
  const auto round = [&](const char* name, Deck d, double prune, bool slow) {
    Case k{name, Query::NextRound, d, Situation{}};
    k.prune = prune;
    k.slow = slow;
    c.push_back(k);
  };
  round("only tens", tens, 1e-7, false);
  round("tens, nines and aces", DeckOf({{1, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}}), 1e-13,
        true);
  return c;
}

}  // namespace dd::oracle
