/*
 * Checks where cards land on the 80-column screen and what they look like, by drawing into a
 * game's console and reading its cells back. PlaceCard turns the current hand and its card count
 * into an anchor row and column, and DrawCardFace paints the current card from that anchor.
 * DrawHoleCardBack needs no anchor set beforehand and also sounds a tone. Whole pictures are
 * compared with golden files, while edges, colours and spacing are checked cell by cell.
 */
#include "game/cards.hpp"

#include <gtest/gtest.h>

#include <string>

#include "deck/deck.hpp"
#include "game/cues.hpp"
#include "game/game.hpp"
#include "support/fakes.hpp"
#include "support/screen.hpp"

namespace dd {
namespace {

using test::Utf8;

// A game on fakes, ready to draw with no round played. The fakes are declared before the game
// because members are built in declaration order and the game's Services are made from them.
struct CardTable {
  CardTable() {
    InitDeck(game.state);
    // Sound is on so that the hole card's tone reaches the recording speaker; the silent case
    // turns it off again.
    game.state.soundOn = 1;
    // A background no card uses, so every cell a face or back leaves alone is plain to see.
    game.console.SetColor(GREEN, BLACK);
    game.console.ClearScreen();
  }
  // Sets the anchor by hand, bypassing PlaceCard. The card itself covers rows row - 1 to row + 5
  // and columns col + 2 to col + 6, so anchor 3, 8 fills rows 2 to 8 and columns 10 to 14.
  void Face(int card, int row, int col) {
    game.state.currentCard = static_cast<std::int16_t>(card);
    game.state.cardRow = static_cast<std::int16_t>(row);
    game.state.cardCol = static_cast<std::int16_t>(col);
    DrawCardFace(game);
  }
  // All thirteen ranks of one suit along a row, anchors 2, 8, ..., 74.
  void Suit(int first, int row) {
    for (int rank = 1; rank <= 13; ++rank) Face(first + rank - 1, row, 6 * rank - 4);
  }
  const Console& con() const { return game.console; }

  test::VirtualClock clock;
  test::ScriptedTerminal terminal{clock};
  test::RecordingSpeaker speaker{clock};
  test::StackedDeck deck;
  Game game{Services{terminal, clock, speaker, deck}};
};

// The first card, the ace, of each suit's block of thirteen; adding rank - 1 gives the others, so
// the king of hearts is 27 + 12 = 39.
constexpr int SPADES = 1, DIAMONDS = 14, HEARTS = 27, CLUBS = 40;

TEST(DrawCardFace, BlackSuitsShowEveryRankAsPictured) {
  CardTable t;
  // Anchor rows 3 and 11 fill rows 2 to 8 and 10 to 16, so the two suits never overlap.
  t.Suit(SPADES, 3);
  t.Suit(CLUBS, 11);
  EXPECT_TRUE(test::MatchesGolden(t.con(), "card-faces-black.txt"));
}

TEST(DrawCardFace, RedSuitsShowEveryRankAsPictured) {
  CardTable t;
  t.Suit(DIAMONDS, 3);
  t.Suit(HEARTS, 11);
  EXPECT_TRUE(test::MatchesGolden(t.con(), "card-faces-red.txt"));
}

TEST(DrawCardFace, EveryOneOfThe35CellsIsInTheSuitsColoursAndNothingAround) {
  struct Case {
    int first;
    std::uint8_t attr;  // ink on white
    const char* glyph;
  };
  for (const Case& c : {Case{SPADES, 0x70, "♠"}, Case{DIAMONDS, 0x74, "♦"}, Case{HEARTS, 0x74, "♥"},
                        Case{CLUBS, 0x70, "♣"}}) {
    SCOPED_TRACE(c.glyph);
    for (int rank = 1; rank <= 13; ++rank) {
      // Each rank gets a new table because neighbours would spoil the check: rank 1 at anchor 2
      // ends in column 8, which is the anchor column of rank 2 and must be blank here.
      CardTable t;
      const int col = 6 * rank - 4;
      t.Face(c.first + rank - 1, 11, col);
      for (int row = 9; row <= 17; ++row) {
        for (int x = col; x <= col + 8; ++x) {
          const bool inside = row >= 10 && row <= 16 && x >= col + 2 && x <= col + 6;
          EXPECT_EQ(t.con().Attr(row, x), inside ? c.attr : 0x02)
              << c.glyph << " rank " << rank << " at " << row << "," << x;
          if (!inside) {
            EXPECT_EQ(t.con().At(row, x).ch, ' ');
          }
        }
      }
      // Drawing must put the caller's colour back, or whatever is written next would come out in
      // the card's colours.
      EXPECT_EQ(t.con().CurrentAttr(), 0x02) << "green on black again";
    }
  }
}

TEST(DrawCardFace, TheTenShowsItsLabelInTwoCellsAndTheOthersInOne) {
  struct Case {
    int card;
    std::string top;     // row 1 of the card
    std::string bottom;  // row 7
  };
  const Case cases[] = {
      {10, "   10", "10   "}, {23, "   10", "10   "}, {1, "    A", "A    "},  {9, "    9", "9    "},
      {37, "    J", "J    "}, {51, "    Q", "Q    "}, {13, "    K", "K    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("card " + std::to_string(c.card));
    CardTable t;
    // With anchor 3, 8 the card's first row is screen row 2 and its last is row 8, both starting
    // in column 10.
    t.Face(c.card, 3, 8);
    EXPECT_EQ(Utf8(t.con().Text(2, 10, 5)), c.top) << c.card;
    EXPECT_EQ(Utf8(t.con().Text(8, 10, 5)), c.bottom) << c.card;
  }
}

TEST(DrawCardFace, TheFaceOfTheHoleCardCoversExactlyItsBack) {
  CardTable t;
  DrawHoleCardBack(t.game);
  // A copy, not a reference, so that it keeps the screen as it was before the face is drawn.
  const Console back = t.con();
  t.Face(39, 3, 8);  // king of hearts over it
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      const bool changed = !(t.con().At(row, col) == back.At(row, col));
      const bool covered = row >= 2 && row <= 8 && col >= 10 && col <= 14;
      if (covered) {
        // 0xCE is the character that fills the back, so none may survive under the face.
        EXPECT_NE(t.con().At(row, col).ch, 0xCE) << row << "," << col;
        EXPECT_EQ(t.con().Attr(row, col), 0x74) << row << "," << col;
      } else {
        EXPECT_FALSE(changed) << row << "," << col;
      }
    }
  }
}

TEST(DrawHoleCardBack, LightBlueOnWhiteInTheDealersSecondPlaceWithTheLowTone) {
  CardTable t;
  DrawHoleCardBack(t.game);
  EXPECT_TRUE(test::MatchesGolden(t.con(), "card-back.txt"));
  for (int row = 1; row <= 9; ++row) {
    for (int col = 8; col <= 16; ++col) {
      const bool inside = row >= 2 && row <= 8 && col >= 10 && col <= 14;
      EXPECT_EQ(t.con().At(row, col).ch, inside ? 0xCE : ' ') << row << "," << col;
      EXPECT_EQ(t.con().Attr(row, col), inside ? 0x79 : 0x02) << row << "," << col;
    }
  }
  // Exactly one cue: drawing the back sounds one tone and no more.
  ASSERT_EQ(t.speaker.cues.size(), 1u);
  EXPECT_EQ(t.speaker.cues[0].hz, LOW_HZ);
  EXPECT_EQ(t.con().CurrentAttr(), 0x02);

  CardTable silent;
  silent.game.state.soundOn = 0;
  DrawHoleCardBack(silent.game);
  EXPECT_TRUE(silent.speaker.cues.empty()) << "the tone follows the sound switch";
  EXPECT_EQ(silent.con().At(2, 10).ch, 0xCE);
}

TEST(PlaceCard, EachHandsRowAndColumnSixNMinusFour) {
  struct Case {
    std::int16_t hand;
    int row;
  };
  for (const Case& c : {Case{DEALER_HAND, 3}, Case{MAIN_HAND, 11}, Case{SPLIT_HAND, 19}}) {
    SCOPED_TRACE("hand " + std::to_string(c.hand));
    for (int n = 1; n <= 9; ++n) {
      // The position comes from the count alone, with no earlier card drawn: n = 1 gives column 2
      // and n = 9 gives column 50.
      CardTable t;
      t.game.state.currentHand = c.hand;
      // The other count must not matter.
      t.game.round.dealerCardCount = static_cast<std::uint16_t>(c.hand == DEALER_HAND ? n : 4);
      // The decoy counts differ from n in all but one pass, so reading the wrong one shows: a
      // player's first card placed by the dealer's 4 would land in column 20 instead of 2.
      t.game.round.playerCardCount = static_cast<std::uint16_t>(c.hand == DEALER_HAND ? 6 : n);
      PlaceCard(t.game);
      EXPECT_EQ(t.game.state.cardRow, c.row) << "hand " << c.hand << " card " << n;
      EXPECT_EQ(t.game.state.cardCol, 6 * n - 4) << "hand " << c.hand << " card " << n;
    }
  }
}

TEST(PlaceCard, CardsOfARowStandApartAndTheNinthCoversTheFramesColumn) {
  CardTable t;
  t.game.state.currentHand = SPLIT_HAND;
  for (int n = 1; n <= 9; ++n) {
    t.game.round.playerCardCount = static_cast<std::uint16_t>(n);
    PlaceCard(t.game);
    // The eight of spades, a black card, so every card cell reads 0x70 below.
    t.game.state.currentCard = 8;
    DrawCardFace(t.game);
  }
  // Checked only after all nine are drawn, so a later card that spilled onto an earlier one or its
  // gap would be caught. Card n fills columns 6n - 2 to 6n + 2, and card n + 1 begins at 6n + 4,
  // leaving 6n + 3 blank.
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(t.con().Attr(18, 6 * n - 2), 0x70) << "first column of card " << n;
    EXPECT_EQ(t.con().Attr(24, 6 * n + 2), 0x70) << "last column of card " << n;
    EXPECT_EQ(t.con().Attr(21, 6 * n + 3), 0x02) << "the blank after card " << n;
  }
  // The ninth card's anchor is column 50, so it fills columns 52 to 56, and 53 lies inside it.
  EXPECT_EQ(t.con().Attr(21, 53), 0x70) << "the ninth card reaches the frame's column";
  EXPECT_EQ(t.con().Attr(17, 10), 0x02) << "row 17 holds no card";
  EXPECT_EQ(t.con().Attr(25, 10), 0x02) << "nor row 25";
}

}  // namespace
}  // namespace dd
