/*
 * Turns the events of a game into questions, has one worker thread price them, and folds the
 * answers into the model the pane draws. Asked queues a Job holding copies of the deck and
 * situation from seen_; Work takes it, calls the ValueSource with the lock released, and files the
 * Figures in Shared::done under the job's id, where Ready and Model find them. The mutex in Shared
 * guards the queue, the results and the flags, while the coach's tallies and hands belong to the
 * game's thread and go without it. Job ids rise with each question, so Model can discard old
 * figures below a single floor.
 */
#include "coach/coach.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <utility>

#include "game/game.hpp"
#include "odds/approx.hpp"
#include "rules/actions.hpp"
#include "rules/hand.hpp"
#include "rules/rules.hpp"

namespace dd::coach {
namespace {

// For insurance, chosen is a yes or no; for an action it is the PlayerAction's number, looked up
// in the key table, with "?" for one the table lacks.
std::string NameOf(Prompt prompt, int chosen) {
  if (prompt == Prompt::Insurance) return chosen != 0 ? "TAKE" : "DECLINE";
  for (const ActionKey& k : ACTION_KEYS) {
    if (static_cast<int>(k.action) == chosen) return std::string(k.display);
  }
  return "?";
}

// Tiny differences are the engine's rounding, not a choice worse than the best.
constexpr double SAME = 1e-9;

// The ten-cards together, as the pane counts them: 1 to 10.
int GroupOf(int rank) {
  return rank >= 10 ? 10 : rank;
}

// The rank every face-down card must be, where the cards still unseen leave no other (the
// dealer's silent check rules a rank out for the hole card); 0 where it is not known.
int FaceDownRank(const DeckView& deck, const Situation& at) {
  if (deck.faceDownOut <= 0) return 0;
  std::array<bool, 11> unseen{};
  for (int r = 1; r <= RANKS; ++r) {
    if (deck.unseen[static_cast<std::size_t>(r)] > 0)
      unseen[static_cast<std::size_t>(GroupOf(r))] = true;
  }
  // Only this round's hole card is narrowed by the dealer's check. Cards left face down from
  // earlier rounds may still be any unseen rank, so the two sets are kept apart.
  std::array<bool, 11> hole = unseen;
  if (deck.faceDownThisRound > 0 && at.dealerNaturalRuledOut) {
    // No natural: an ace up has no ten-card under it, a ten-card up no ace.
    if (at.dealerUp == ACE) hole[10] = false;
    if (at.dealerUp != 0 && GroupOf(at.dealerUp) == 10) hole[ACE] = false;
  }
  // Gives the single rank in the set, or 0 both when the set is empty and when it holds two or
  // more.
  const auto only = [](const std::array<bool, 11>& groups) {
    int found = 0;
    for (int g = 1; g <= 10; ++g) {
      if (!groups[static_cast<std::size_t>(g)]) continue;
      if (found != 0) return 0;
      found = g;
    }
    return found;
  };
  const int earlier = deck.faceDownOut - deck.faceDownThisRound;
  const int holeRank = deck.faceDownThisRound > 0 ? only(hole) : 0;
  if (earlier == 0) return holeRank;
  const int earlierRank = only(unseen);
  // One answer has to fit all the face-down cards. With aces and tens unseen, an ace up and no
  // natural, the hole card must be an ace, but an earlier card could be either, so the answer is
  // 0.
  if (deck.faceDownThisRound > 0 && holeRank != earlierRank) return 0;
  return earlierRank;
}

// Fills in only what the cards and the stake tell; the result, amount and natural flag stay at
// their defaults, and ShowHands carries them over from the hand shown before.
HandShown HandOf(const std::vector<int>& ranks, double stake) {
  HandValue v = HandOfRanks(ranks);
  SoftenWhileBust(v);
  HandShown h;
  h.total = v.total;
  h.soft = v.softAces > 0 && v.total <= BLACKJACK;
  h.stake = stake;
  return h;
}

}  // namespace

namespace {

// A figure the engine was told to stop working out: the worker drops it (see Coach::Work).
template <typename T>
T Unless(std::optional<T> figures) {
  if (!figures) throw std::runtime_error("the coach's engine was stopped");
  return *figures;
}

}  // namespace

RoundValue EngineValues::NextRound(const DeckView& deck) {
  return Unless(engine_.ValueOfNextRound(deck));
}
// The tuning points at spread_, a member, so it must not be used after this object is gone.
Tuning EngineValues::Exact() const {
  Tuning exact;
  exact.exactSplit = true;
  exact.spread = &spread_;
  return exact;
}
InsuranceValues EngineValues::Insurance(const DeckView& deck, int dealerUp,
                                        const std::vector<int>& hand) {
  return Unless(engine_.ValuesAtInsurance(deck, dealerUp, hand, Exact()));
}
ChoiceValues EngineValues::Choices(const DeckView& deck, const Situation& at) {
  return Unless(engine_.ValuesAtPrompt(deck, at, Exact()));
}
// Only an unsplit two-card pair gets a quick answer, since without a split to leave out the full
// figures would be no slower. The split's own value comes with the later call to Choices.
std::optional<ChoiceValues> EngineValues::QuickChoices(const DeckView& deck, const Situation& at) {
  const bool pair = !at.splitDone && at.main.size() == 2 && CanSplit(0, 2, at.main[0], at.main[1]);
  if (!pair) return std::nullopt;
  Tuning quick;
  quick.leaveOutSplit = true;
  return Unless(engine_.ValuesAtPrompt(deck, at, quick));
}

// The result is per unit of wager: if taking is worth -0.02 and declining 0, taking costs 0.02,
// which Model turns into 0.20 on a wager of 10. Figures that failed, or a choice that has no
// value, cost 0. Differences under SAME become exactly 0, which Model relies on when it tests for
// the best choice.
double CostOf(const Figures& figures, Prompt prompt, int chosen) {
  if (prompt == Prompt::Insurance) {
    const auto* v = std::get_if<InsuranceValues>(&figures);
    if (v == nullptr) return 0;
    const double cost = std::max(v->take, v->decline) - (chosen != 0 ? v->take : v->decline);
    return cost < SAME ? 0 : cost;
  }
  const auto* c = std::get_if<ChoiceValues>(&figures);
  if (c == nullptr) return 0;
  const std::optional<double> value = (*c)[static_cast<PlayerAction>(chosen)];
  if (!value) return 0;
  const double cost = c->BestValue() - *value;
  return cost < SAME ? 0 : cost;
}

// The worker captures a copy of the shared pointer and not this, so a worker that has to be
// detached still has its queue and mutex after the coach is destroyed.
Coach::Coach(ValueSource& values, std::function<void()> wake)
    : shared_(std::make_shared<Shared>(values, std::move(wake))),
      worker_([shared = shared_] { Work(shared); }) {}

Coach::~Coach() {
  bool busy = false;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    // Read under the same lock that sets stopping: if busy is false here, the worker can start no
    // further job and will return from its wait, so joining it is quick even where Stop gives
    // false.
    busy = shared_->busy;
  }
  shared_->changed.notify_all();
  // A figure being worked out (a split late in a deck takes seconds) is stopped, not waited
  // for: the worker leaves it at its next prompt, tells no one, and ends.
  if (shared_->values.Stop() || !busy) {
    worker_.join();
    // No call is under way any more: the values may serve another coach.
    shared_->values.Resume();
  } else {
    worker_.detach();
  }
}

void Coach::Work(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&s] { return s.stopping || !s.queue.empty(); });
    if (s.stopping) return;
    // The newest question first: it is the one on the pane; the older ones only wait for the
    // tally, which can wait.
    const Job job = std::move(s.queue.back());
    s.queue.pop_back();
    s.busy = true;
    s.working = job.id;
    // A job put back after SetAside already has its quick figures on file, so they are not worked
    // out a second time.
    const bool shownFirst = s.first.contains(job.id);
    // Released for the long calculation, so that the game's thread can queue questions and read
    // results meanwhile.
    lock.unlock();
    Figures figures;
    try {
      switch (job.prompt) {
        case Prompt::Wager:
          figures = s.values.NextRound(job.deck);
          break;
        case Prompt::Insurance:
          figures = s.values.Insurance(job.deck, job.at.dealerUp, job.at.main);
          break;
        case Prompt::Action:
          if (std::optional<ChoiceValues> quick =
                  shownFirst ? std::nullopt : s.values.QuickChoices(job.deck, job.at)) {
            const std::lock_guard again(s.mutex);
            s.first[job.id] = *quick;
            ++s.readyCount;
            if (s.stopping) return;
            if (s.wake) s.wake();
          }
          figures = s.values.Choices(job.deck, job.at);
          break;
      }
    } catch (const std::exception&) {
      figures = std::monostate{};  // shown as no figures; the game plays on
    }
    lock.lock();
    s.busy = false;
    // Cleared under the lock before setAside is looked at: from here SetAside no longer matches
    // this job, so it cannot stop the engine for work that is over.
    s.working = 0;
    if (s.stopping) return;
    // Stop makes later calls fail until Resume, so the worker must resume before it takes another
    // job. If the figures were finished before the stop took hold, they are kept and filed below
    // as usual.
    if (s.setAside == job.id) {
      s.setAside = 0;
      s.values.Resume();
      if (std::holds_alternative<std::monostate>(figures)) {
        // Stopped half way: again once the newer questions have their figures.
        s.queue.push_front(job);
        continue;
      }
    }
    s.done[job.id] = figures;
    ++s.readyCount;
    s.changed.notify_all();
    // Under the lock, so that the coach cannot end, and its terminal with it, in between.
    if (s.stopping) return;
    if (s.wake) s.wake();
  }
}

void Coach::SetAside(int job) {
  Shared& s = *shared_;
  const std::lock_guard lock(s.mutex);
  // The order of the tests matters: Stop is called only when this very job is running, as
  // otherwise no one would call Resume. Holding the lock keeps the worker from finishing the job
  // between the test and the mark. A job still in the queue is left there, and a source that
  // cannot stop simply runs on.
  if (s.working == job && s.setAside == 0 && s.values.Stop()) s.setAside = job;
}

int Coach::Ask(const Job& job) {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(job);
  }
  // Both the worker and WaitUntilIdle wait on this one condition, so waking a single thread could
  // wake the wrong one.
  shared_->changed.notify_all();
  return job.id;
}

// An empty optional means not worked out yet, or already discarded by Model; a monostate inside it
// means the calculation ended without figures.
std::optional<Figures> Coach::Ready(int job) const {
  const std::lock_guard lock(shared_->mutex);
  const auto found = shared_->done.find(job);
  if (found == shared_->done.end()) return std::nullopt;
  return found->second;
}

void Coach::WaitUntilIdle() {
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&s] { return s.queue.empty() && !s.busy; });
}

std::uint64_t Coach::Revision() const {
  const std::lock_guard lock(shared_->mutex);
  // Both counters only rise, one with the game's events and one with the worker's results, so
  // their sum changes when either does. A pair counts twice, for its quick and its full figures.
  return events_ + shared_->readyCount;
}

void Coach::Asked(const Game& game, Prompt prompt) {
  seen_.Asked(game, prompt);
  ++events_;
  // A refused double or split asks again on the same cards: the figures stand.
  if (!answered_ && prompt == currentPrompt_ && prompt == Prompt::Action) return;
  Job job{nextJob_++, prompt, seen_.Deck(), seen_.At()};
  current_ = Ask(job);
  currentPrompt_ = prompt;
  answered_ = false;
  if (prompt == Prompt::Wager) {
    wagerJob_ = current_;
    // Taken at the wager prompt, so the difference RoundEnded works out covers whatever the round
    // does to the balance: 100 here and 115 at the end adds 15 to the net.
    balanceAtStart_ = game.state.Balance;
    roundOpen_ = false;
  }
}

void Coach::CardDealt(const Game& game, int hand, int card) {
  seen_.CardDealt(game, hand, card);
  ++events_;
  if (!roundOpen_) {
    // The first card of a round: its wager was taken.
    roundOpen_ = true;
    answered_ = true;
    hands_.clear();
    insurance_.reset();
    reshuffled_ = reshuffleBeforeDeal_;
    reshuffleBeforeDeal_ = false;
  }
  ShowHands(game);
}

void Coach::ShowHands(const Game& game) {
  const Situation& at = seen_.At();
  const auto stake = [&game](int hand) {
    return static_cast<double>(game.state.handBet[static_cast<std::size_t>(hand)]);
  };
  const std::size_t count = at.splitDone ? 2 : at.main.empty() ? 0 : 1;
  // Resizing keeps the entries already there, which is how a result told earlier survives the loop
  // below; a split adds a blank second one.
  hands_.resize(count);
  const std::vector<int>* cards[] = {&at.main, &at.split};
  const int slots[] = {MAIN_HAND, SPLIT_HAND};
  for (std::size_t i = 0; i < count; ++i) {
    HandShown shown = HandOf(*cards[i], stake(slots[i]));
    // A result told stays with its hand; a natural is the two cards it was dealt.
    shown.result = hands_[i].result;
    shown.amount = hands_[i].amount;
    shown.natural = hands_[i].natural;
    hands_[i] = shown;
  }
}

void Coach::PairSplit(const Game& game) {
  seen_.PairSplit(game);
  ++events_;
  ShowHands(game);
}

void Coach::ActionTaken(const Game& game, int hand, PlayerAction action) {
  seen_.ActionTaken(game, hand, action);
  ++events_;
  ShowHands(game);
  // Just the first action after an action prompt is the player's answer; one that arrives with no
  // such question open updates the hands but is not priced.
  if (currentPrompt_ != Prompt::Action || answered_) return;
  answered_ = true;
  SetAside(current_);
  last_ = ChoiceRecord{current_, Prompt::Action, hand, static_cast<int>(action),
                       static_cast<double>(game.state.wager)};
  // Recorded twice because the lists empty at different times: unpriced_ loses the choice once its
  // cost is tallied, while roundChoices_ keeps it until the round ends, for the expected result
  // and the hand log.
  unpriced_.push_back(*last_);
  roundChoices_.push_back(*last_);
}

void Coach::InsuranceAnswered(const Game& game, bool taken) {
  seen_.InsuranceAnswered(game, taken);
  ++events_;
  if (currentPrompt_ != Prompt::Insurance || answered_) return;
  answered_ = true;
  SetAside(current_);
  last_ = ChoiceRecord{current_, Prompt::Insurance, MAIN_HAND, taken ? 1 : 0,
                       static_cast<double>(game.state.wager)};
  unpriced_.push_back(*last_);
  roundChoices_.push_back(*last_);
}

void Coach::Settled(const Game& game, int hand, Outcome outcome, double amount) {
  seen_.Settled(game, hand, outcome, amount);
  ++events_;
  // Insurance is settled apart from the hands, so its amount must not overwrite the main hand's
  // result.
  if (outcome == Outcome::InsuranceWon || outcome == Outcome::InsuranceLost) {
    insurance_ = amount;
    return;
  }
  ShowHands(game);
  const std::size_t i = hand == SPLIT_HAND ? 1 : 0;
  if (i >= hands_.size()) return;
  hands_[i].result = outcome == Outcome::Loss ? "LOST" : outcome == Outcome::Push ? "PUSH" : "WON";
  hands_[i].amount = amount;
  hands_[i].natural = outcome == Outcome::Natural;
}

void Coach::RoundEnded(const Game& game) {
  // Done before seen_ hears of the end, so that the hands are drawn from the cards as the round
  // left them.
  ShowHands(game);
  seen_.RoundEnded(game);
  ++events_;
  ++rounds_;
  net_ += game.state.Balance - balanceAtStart_;
  unvalued_.emplace_back(wagerJob_, static_cast<double>(game.state.wager));
  endedWagerJob_ = wagerJob_;
  // Copied before the move on the next line, which takes the list's contents; the clear after it
  // leaves the list in a known empty state for the next round.
  endedUnpriced_.insert(endedUnpriced_.end(), roundChoices_.begin(), roundChoices_.end());
  endedRound_ = std::move(roundChoices_);
  roundChoices_.clear();
  roundOpen_ = false;
}

void Coach::HoleCardShown(const Game& game, int card) {
  seen_.HoleCardShown(game, card);
  ++events_;
}

void Coach::NoDealerNatural(const Game& game) {
  seen_.NoDealerNatural(game);
  ++events_;
}

void Coach::Reshuffled(const Game& game) {
  seen_.Reshuffled(game);
  ++events_;
  (roundOpen_ ? reshuffled_ : reshuffleBeforeDeal_) = true;
}

void Coach::CardsReturned(const Game& game) {
  seen_.CardsReturned(game);
  ++events_;
}

std::vector<Coach::Priced> Coach::LastRoundChoices() const {
  std::vector<Priced> priced;
  for (const ChoiceRecord& c : endedRound_) priced.push_back({c, Ready(c.job)});
  return priced;
}

PaneModel Coach::Model() {
  // What is ready now joins the tally, once.
  const auto price = [this](std::vector<ChoiceRecord>& records, double& sum) {
    // Removing a record as it is counted keeps it from being added again at the next call. Failed
    // figures count as ready with a cost of 0, so they do not hold the tally up for ever.
    std::erase_if(records, [&](const ChoiceRecord& r) {
      const std::optional<Figures> f = Ready(r.job);
      if (!f) return false;
      sum += CostOf(*f, r.prompt, r.chosen) * r.wager;
      return true;
    });
  };
  price(unpriced_, givenAway_);
  double endedCost = 0;
  price(endedUnpriced_, endedCost);
  // The expected result is the best play's value less what the choices gave away. A round worth
  // -0.005 a unit at a wager of 10 adds -0.05, and a choice costing 0.02 a unit takes off another
  // 0.20, leaving -0.25.
  expectedSum_ -= endedCost;
  std::erase_if(unvalued_, [&](const std::pair<int, double>& round) {
    const std::optional<Figures> f = Ready(round.first);
    if (!f) return false;
    if (const auto* v = std::get_if<RoundValue>(&*f)) expectedSum_ += v->best * round.second;
    return true;
  });

  // Figures no one will look at again go: the oldest still wanted is the floor.
  int floor = std::min(current_, wagerJob_);  // the round in progress is valued at its end
  if (last_) floor = std::min(floor, last_->job);
  if (endedWagerJob_ != 0) floor = std::min(floor, endedWagerJob_);  // for the hand log
  for (const auto* records : {&unpriced_, &endedUnpriced_, &endedRound_, &roundChoices_}) {
    for (const ChoiceRecord& r : *records) floor = std::min(floor, r.job);
  }
  for (const auto& round : unvalued_) floor = std::min(floor, round.first);
  {
    const std::lock_guard lock(shared_->mutex);
    auto& done = shared_->done;
    // The lower bound is the first id not below the floor, so the floor's own figures stay.
    done.erase(done.begin(), done.lower_bound(floor));
    auto& first = shared_->first;
    first.erase(first.begin(), first.lower_bound(floor));
  }

  PaneModel m;
  m.deck = seen_.Deck();
  m.faceDownRank = FaceDownRank(m.deck, seen_.At());
  m.hands = hands_;
  m.insuranceResult = insurance_;
  m.reshuffled = reshuffled_;
  m.onSplitHand = seen_.At().onSplitHand;
  m.rounds = rounds_;
  m.net = net_;
  // Left unset while an ended round still lacks its value or the cost of a choice, since a partial
  // sum would mislead beside the net.
  if (unvalued_.empty() && endedUnpriced_.empty()) m.expected = expectedSum_;
  m.givenAway = givenAway_;
  m.givenAwayComplete = unpriced_.empty();
  if (current_ != 0) {
    m.asking = currentPrompt_ == Prompt::Wager       ? Asking::NextRound
               : currentPrompt_ == Prompt::Insurance ? Asking::Insurance
                                                     : Asking::Action;
    const std::optional<Figures> f = Ready(current_);
    // The worker may file the full figures just after this check; the pane then shows the quick
    // ones or a wait for one more drawing, and the raised Revision brings the next.
    if (!f) {
      const std::lock_guard lock(shared_->mutex);
      const auto quick = shared_->first.find(current_);
      if (quick != shared_->first.end()) {
        m.choices = quick->second;
        m.splitWorking = true;
      } else {
        m.working = true;
      }
    } else if (const auto* r = std::get_if<RoundValue>(&*f)) {
      m.round = *r;
      m.roundApproximate = odds::NextRoundMayBeOff(m.deck);
    } else if (const auto* i = std::get_if<InsuranceValues>(&*f)) {
      m.insurance = *i;
    } else if (const auto* c = std::get_if<ChoiceValues>(&*f)) {
      m.choices = *c;
    } else {
      m.failed = true;
    }
  }
  if (last_) {
    Decision d;
    d.name = NameOf(last_->prompt, last_->chosen);
    // Until the figures are ready, the decision shows its name with best and cost left at their
    // defaults.
    if (const std::optional<Figures> f = Ready(last_->job)) {
      const double cost = CostOf(*f, last_->prompt, last_->chosen);
      d.best = cost == 0;
      d.cost = cost * last_->wager;
    }
    m.last = d;
  }
  return m;
}

}  // namespace dd::coach
