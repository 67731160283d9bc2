#pragma once
// The exact engine (odds/odds.hpp) under the coach's names, for the coach and those above it.
#include "odds/odds.hpp"

namespace dd::coach {

using odds::ChoiceValues;
using odds::DealerOutcomes;
using odds::DealerTotals;
using odds::DeckView;
using odds::Engine;
using odds::FreshDeck;
using odds::InsuranceValues;
using odds::LastTableSize;
using odds::Policy;
using odds::PolicyView;
using odds::RankCounts;
using odds::RANKS;
using odds::RoundValue;
using odds::Situation;
using odds::Spread;
using odds::TableSize;
using odds::Tuning;
using odds::ValueOfNextRound;
using odds::ValueOfNextRoundWith;
using odds::ValuesAtInsurance;
using odds::ValuesAtPrompt;

}  // namespace dd::coach
