#pragma once
// The encoder's two parses: the greedy one takes the longest string the next
// code can name; the planned one weighs the bytes ahead and the strings each
// code adds to the dictionary.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/code_step.h"
#include "decoder/dictionary.h"

// The entry for the longest string at the front of input (available bytes,
// at least 1) that the next code can name: an entry in use whose index fits
// step's current width (below 256 + widthThreshold), or the literal of the
// first byte. Never longer than MAX_STRING_LENGTH or available. The whole
// trie path is walked, since an entry too new for the width may lie above
// one with a small, reused number. *matchLength receives the length.
int32_t FindLongestNameableMatch(const CodecState* codec, const uint8_t* input, size_t available, int32_t* matchLength);

// The look-ahead parse plans the bytes ahead as a whole: the cheapest coding
// in bits (a literal 9, an index code 1 + codeWidth) of the input up to a
// horizon, with the strings the dictionary holds now, and writes the first
// code of that plan. Bytes past the horizon are priced at PLAN_TAIL_COST
// each. Every code is planned anew, as each step's new entries may serve
// the codes right after it.
//
// Two rules weigh what the plan does to the dictionary. A code that takes
// the whole longest match at its place, of L bytes, is priced PLAN_GROWTH_BONUS
// + L * PLAN_GROWTH_PER_BYTE lower: the step after it adds that match and
// the byte the input goes on with, a string just seen, worth more the
// longer it is; after a shorter code that entry mostly exists already, and
// the step adds only strings the input did not show. And of first codes
// that cost the same the longest is taken, so that the next step's new
// entries come out longer.
//
// The horizon lies PLAN_MIN_AHEAD to PLAN_MAX_AHEAD bytes ahead: once it is
// nearer than the minimum it moves to the maximum. Between moves the plan's
// costs are kept and worked out again only below a position whose longest
// match a step has changed.
const int32_t PLAN_MIN_AHEAD = 64;
const int32_t PLAN_MAX_AHEAD = 128;
// A nameable match at least this long is taken at once, without a plan: on
// the benchmark corpus 64 gave a pack a little smaller than 32, 48 or 100.
const int32_t PLAN_NICE_LENGTH = 64;
// Costs are in sixteenths of a bit.
const int32_t BIT_COST = 16;
const int32_t PLAN_TAIL_COST = 60;  // 3.75 bits, near what a byte of a program costs
// 3.25 bits for a literal, 3.75 for 2 bytes, and so on; docs/performance.md
// gives what larger bonuses cost on the benchmark corpus.
const int32_t PLAN_GROWTH_BONUS = 44;
const int32_t PLAN_GROWTH_PER_BYTE = 8;
// A power of two above PLAN_MAX_AHEAD + MAX_STRING_LENGTH.
const int32_t PLAN_RING = 256;

// The prices the plan weighs a code's effect on the dictionary by. A whole
// match of L bytes costs growthBonus + L * growthPerByte less (the rule
// above). An index code of L bytes costs futureBonus less when its string
// and the byte after it, which the next step makes an entry of unless it
// has one, start again within FUTURE_REACH bytes: that entry is likely
// named soon. Which strings start again the plan learns from its caller
// (SetParseRecurrences); without them no code earns that bonus.
struct ParsePrices {
    int32_t growthBonus;
    int32_t growthPerByte;
    int32_t futureBonus;
};
const ParsePrices DEFAULT_PRICES = {PLAN_GROWTH_BONUS, PLAN_GROWTH_PER_BYTE, 0};

// How far ahead a string may start again to earn the future bonus, and how
// many of its later starts are looked at.
const int32_t FUTURE_REACH = 4096;
const int32_t FUTURE_CHAIN = 24;
const int32_t FUTURE_HASH_BITS = 15;

// FindRecurrences's tables, kept between calls.
struct RecurrenceScratch {
    int32_t head[1 << FUTURE_HASH_BITS];
    std::vector<int32_t> next;
};

// For each of the first count positions of input (available bytes in view,
// count <= available): the longest string there that starts again within
// FUTURE_REACH bytes after it and in view, at most MAX_STRING_LENGTH + 1
// bytes, into lengths; 0 where none of three bytes or more does. Of the
// later starts whose first three bytes hash alike, only the nearest
// FUTURE_CHAIN are tried, so a length may fall short of the longest where
// a string recurs often; it is never longer, and always a real recurrence.
void FindRecurrences(const uint8_t* input, size_t available, size_t count, uint8_t* lengths,
                     RecurrenceScratch* scratch);

// The plan of the look-ahead parse, by input position modulo PLAN_RING.
// For every position in [front, horizon): the longest trie match there
// (depth, its entry terminal), counting every string entry, nameable now or
// not, and at most MAX_STRING_LENGTH or to the end of the input; and for
// those in (front, dirty] a cost still to work out, for those in
// (dirty, horizon) the cheapest cost from there to the horizon.
struct ParsePlan {
    uint64_t front;  // input position of the next code
    uint64_t horizon;
    uint64_t dirty;
    int32_t codeWidth;  // the width the costs were worked out for
    int32_t depth[PLAN_RING];
    int32_t terminal[PLAN_RING];
    int32_t cost[PLAN_RING];
    int32_t stepParent;                 // prevCode of the step under way
    uint64_t rowBefore[CHILD_WORDS];    // its children before the step
    int32_t staleCount;                 // positions whose match a step may have changed
    int32_t stale[PLAN_RING];           // by distance from front
    int16_t endingAt[DICTIONARY_SIZE];  // positions in [front, horizon) whose match ends at the entry
    bool newChild[DICTIONARY_SIZE];     // scratch: entries a step gave a string
    ParsePrices prices;
    // The recurrence lengths (FindRecurrences) of the positions in
    // [recurrencesFirst, recurrencesEnd), none when null; and by slot, those
    // of the positions in [front, horizon), 0 for a position that entered
    // the plan without one.
    const uint8_t* recurrences;
    uint64_t recurrencesFirst;
    uint64_t recurrencesEnd;
    int32_t future[PLAN_RING];
};

// An empty plan with the given prices and no recurrence lengths, for the
// start of a file.
void ResetParsePlan(ParsePlan* plan, const ParsePrices& prices = DEFAULT_PRICES);

// New prices from the next code on: every cost is worked out again.
void SetParsePrices(ParsePlan* plan, const ParsePrices& prices);

// The recurrence lengths of the input positions from first to end, kept by
// the caller while the plan may read them: positions entering the plan
// from now on take theirs from there (others 0), for the future bonus.
void SetParseRecurrences(ParsePlan* plan, const uint8_t* lengths, uint64_t first, uint64_t end);

// The entry the look-ahead parse writes at the front of input: available
// bytes, at least 1, which are all the rest of the input or at least
// PLAN_MAX_AHEAD + MAX_STRING_LENGTH of it. The entry is one that
// FindLongestNameableMatch would accept, at most as long. *matchLength
// receives the length.
int32_t FindPlannedMatch(ParsePlan* plan, const CodecState* codec, const uint8_t* input, size_t available,
                         int32_t* matchLength);

// Around every TakeCodeInto of the look-ahead parse: NoteStepStart before
// it (step as it stands then), NoteStepEnd after it with the length of the
// code's string. A step adds children only to its prevCode, and an entry it
// reuses becomes one of them (the least recent entry is a leaf, and its
// ancestors are all more recent), so only matches that end at prevCode or
// at one of its new children can have changed.
void NoteStepStart(ParsePlan* plan, const CodecState* codec);
void NoteStepEnd(ParsePlan* plan, const CodecState* codec, int32_t length);
