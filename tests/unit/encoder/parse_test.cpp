// Tests of the encoder's parses: the longest nameable match on a hand-built
// trie, the planned parse's first code on worked costs, and its kept matches
// and costs against fresh ones through fill and reuse.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decoder/code_step.h"
#include "decoder/dictionary.h"
#include "encoder/parse.h"
#include "unit/decoder/codec_test_support.h"

namespace {

// These tests' own codec state, apart from the decoder's and any encoder's;
// each test resets it before use.
CodecState& codec = *new CodecState;
Dictionary& dictionary = codec.dictionary;

struct MatchCase {
    const char* input;
    size_t available;  // 0: the whole input
    int32_t codeWidth;
    int32_t entry;
    int32_t length;
};

// A trie as reuse can leave it: small numbers below big ones on one path.
//   300 ab, 257 abc, 3000 abcd, 258 abcde, 259 xy; 1000+L: z repeated L times.
void BuildTrie()
{
    dictionary.keepChildNumbers = true;  // as the encoder has them
    ResetDictionary(&dictionary);
    dictionary.entryCount = DICTIONARY_SIZE;
    AddChild(&dictionary, 'a', 300, 'b');
    AddChild(&dictionary, 300, 257, 'c');
    AddChild(&dictionary, 257, 3000, 'd');
    AddChild(&dictionary, 3000, 258, 'e');
    AddChild(&dictionary, 'x', 259, 'y');
    int32_t previous = 'z';
    // One entry deeper than any real string, to show the walk stops at 100.
    for (int32_t length = 2; length <= MAX_STRING_LENGTH + 1; ++length) {
        AddChild(&dictionary, previous, 1000 + length, 'z');
        previous = 1000 + length;
    }
}

TEST(LongestNameableMatch, WalksPastEntriesTheWidthCannotName)
{
    const std::string zs(150, 'z');
    const MatchCase cases[] = {
        {"abcdef", 0, 1, 257, 3},   // 300 and 258 too wide at width 1; 257 lies below 300
        {"abcdef", 0, 2, 258, 5},   // 258 fits width 2, below 3000 which does not
        {"abcdef", 0, 12, 258, 5},  // the longest path there is
        {"abcdef", 2, 1, 'a', 1},   // only "ab" available, and 300 does not fit
        {"abzz", 0, 12, 300, 2},
        {"abc", 0, 1, 257, 3},  // ends with the input
        {"xyz", 0, 1, 'x', 1},  // 259 does not fit width 1 (limit 258)
        {"xyz", 0, 2, 259, 2},
        {"q", 0, 12, 'q', 1},  // no children: the literal
        {zs.c_str(), 0, 12, 1000 + MAX_STRING_LENGTH, MAX_STRING_LENGTH},
        {zs.c_str(), 37, 12, 1037, 37},
    };
    BuildTrie();
    for (const MatchCase& c : cases) {
        const std::string input = c.input;
        const size_t available = c.available != 0 ? c.available : input.size();
        CodeStep& step = codec.step;
        ResetCodeStep(&step);
        step.codeWidth = c.codeWidth;
        step.widthThreshold = 1 << c.codeWidth;
        int32_t length = -1;
        const int32_t entry =
            FindLongestNameableMatch(&codec, reinterpret_cast<const uint8_t*>(input.data()), available, &length);
        EXPECT_EQ(entry, c.entry) << input.substr(0, 8) << " width " << c.codeWidth << " available " << available;
        EXPECT_EQ(length, c.length) << input.substr(0, 8) << " width " << c.codeWidth << " available " << available;
    }
    ResetDictionary(&dictionary);
}

// Gives every string in strings, and each of its prefixes, an entry,
// numbered in order from 256; returns the next free number.
int32_t AddStrings(const std::vector<std::string>& strings)
{
    int32_t next = LITERAL_COUNT;
    for (const std::string& text : strings) {
        int32_t node = static_cast<uint8_t>(text[0]);
        for (size_t i = 1; i < text.size(); ++i) {
            const int32_t b = static_cast<uint8_t>(text[i]);
            if (!HasChild(&dictionary, node, b)) {
                AddChild(&dictionary, node, next, b);
                next += 1;
            }
            node = FindChild(&dictionary, node, b);
        }
    }
    return next;
}

// The entry of the first length bytes of text, NO_ENTRY if there is none.
int32_t EntryOf(const std::string& text, int32_t length)
{
    int32_t node = static_cast<uint8_t>(text[0]);
    for (int32_t i = 1; i < length && node != NO_ENTRY; ++i) {
        node = FindChild(&dictionary, node, static_cast<uint8_t>(text[static_cast<size_t>(i)]));
    }
    return node;
}

struct PlanCase {
    const char* why;
    std::vector<std::string> strings;  // the dictionary's strings
    const char* input;
    size_t available;  // 0: the whole input
    int32_t codeWidth;
    int32_t planned;  // length of the first code the plan writes
    int32_t greedy;   // length FindLongestNameableMatch takes
};

TEST(PlannedMatch, TakesTheFirstCodeOfTheCheapestCoding)
{
    // Bits: a literal 9, an index code 13 at width 12; a code that takes
    // the whole longest match at its place (marked *) 2.75 + 0.5 per byte
    // less.
    // clang-format off: one line per case
    const PlanCase cases[] = {
        {"ab+cdefgh* (20.25) beats abc*+d*+e*+f*+g*+h* (37.5)", {"abc", "cdefgh"}, "abcdefgh", 0, 12, 2, 3},
        {"literal a+bcdefg* (16.25) beats ab*+c*+d*+e*+f*+g* (38)", {"ab", "bcdefg"}, "abcdefg", 0, 12, 1, 2},
        {"g+fe*+adc* and gf*+e+adc* (27 each): the longer", {"gf", "ea", "fe", "adc"}, "gfeadc", 0, 12, 2, 2},
        {"abc*+d*+e* (20.25) beats ab+cde* (21.75), though not in bits alone", {"abc", "cde"}, "abcde", 0, 12, 3, 3},
        {"a longer whole match counts more: ab+cdefg*+h* (26.5) beats abc+defg*+h* (27)",
         {"abcd", "defg", "cdefg"},
         "abcdefgh",
         0,
         12,
         2,
         4},
        {"the plan ends with the input: abcd*+e* (14) beats ab+cde* (21.75)",
         {"abcd", "cdefgh"},
         "abcdefgh",
         5,
         12,
         4,
         4},
        {"the whole input: ab+cdefgh* (20.25) beats abcd*+e*+f*+g*+h* (31.25)",
         {"abcd", "cdefgh"},
         "abcdefgh",
         0,
         12,
         2,
         4},
        {"ab is 261, which width 1 cannot name: the literal", {"cdefgh", "abc"}, "abcdefgh", 0, 1, 1, 1},
        {"the same at width 12: ab+cdefgh* (20.25)", {"cdefgh", "abc"}, "abcdefgh", 0, 12, 2, 3},
        {"literal a+bcdefgh* (15.75) beats ab+cdefgh* (20.25)", {"cdefgh", "abc", "bcdefgh"}, "abcdefgh", 0, 12, 1, 3},
        {"nothing but literals", {"xy"}, "abc", 0, 12, 1, 1},
        {"one long string", {"abcdefgh"}, "abcdefgh", 0, 12, 8, 8},
    };
    // clang-format on
    static ParsePlan plan;
    for (const PlanCase& c : cases) {
        dictionary.keepChildNumbers = true;
        ResetDictionary(&dictionary);
        dictionary.entryCount = AddStrings(c.strings);
        const std::string input = c.input;
        const size_t available = c.available != 0 ? c.available : input.size();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(input.data());
        CodeStep& step = codec.step;
        ResetCodeStep(&step);
        step.codeWidth = c.codeWidth;
        step.widthThreshold = 1 << c.codeWidth;
        ResetParsePlan(&plan);
        int32_t length = -1;
        const int32_t entry = FindPlannedMatch(&plan, &codec, bytes, available, &length);
        EXPECT_EQ(length, c.planned) << c.why;
        EXPECT_EQ(entry, EntryOf(input, c.planned)) << c.why;
        int32_t greedyLength = -1;
        FindLongestNameableMatch(&codec, bytes, available, &greedyLength);
        EXPECT_EQ(greedyLength, c.greedy) << c.why;
    }
    ResetDictionary(&dictionary);
}

// Bytes with repeats at many distances, runs and noise: steps that add
// children to matches ahead and reuse entries that end them.
std::vector<uint8_t> MixedInput(size_t size, uint32_t seed)
{
    static const char* const WORDS[] = {"setup ", "pack ", "packs ", "unpacks ", "the ", "then ", "folder ", "files\n"};
    std::mt19937 generator(seed);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const uint32_t kind = generator() % 8;
        if (kind < 5) {
            const char* word = WORDS[generator() % 8];
            out.insert(out.end(), word, word + std::char_traits<char>::length(word));
        } else if (kind == 5) {
            out.insert(out.end(), 1 + generator() % 150, static_cast<uint8_t>(generator() % 3));
        } else {
            for (uint32_t n = 1 + generator() % 40; n > 0; --n) out.push_back(static_cast<uint8_t>(generator()));
        }
    }
    out.resize(size);
    return out;
}

// The longest trie match at input, as the plan must keep it.
int32_t FreshDepth(const uint8_t* input, size_t available, int32_t* terminal)
{
    const size_t reach = available < static_cast<size_t>(MAX_STRING_LENGTH) ? available : MAX_STRING_LENGTH;
    int32_t node = input[0];
    size_t depth = 1;
    while (depth < reach && FindChild(&dictionary, node, input[depth]) != NO_ENTRY) {
        node = FindChild(&dictionary, node, input[depth]);
        depth += 1;
    }
    *terminal = node;
    return static_cast<int32_t>(depth);
}

int ChildCount(int32_t entry)
{
    int count = 0;
    for (int32_t b = 0; b < LITERAL_COUNT; ++b) {
        count += HasChild(&dictionary, entry, b) ? 1 : 0;
    }
    return count;
}

// How a plan is priced while a test drives it: the price sets it goes
// through, each for `codesEach` codes, and whether it is given recurrence
// lengths, as the best parse gives them: a window of them at every block.
struct PricingCase {
    const char* name;
    std::vector<ParsePrices> prices;
    int codesEach;
    bool recurrences;
};

void PrintTo(const PricingCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlanPricing : public ::testing::TestWithParam<PricingCase> {};

TEST_P(PlanPricing, KeptMatchesAndCostsEqualFreshOnesThroughFillAndReuse)
{
    const PricingCase& c = GetParam();
    const std::vector<uint8_t> input = MixedInput(120000, 5u);
    dictionary.keepChildNumbers = true;
    ResetDictionary(&dictionary);
    CodeStep& step = codec.step;
    ResetCodeStep(&step);
    static ParsePlan plan;
    ResetParsePlan(&plan, c.prices[0]);
    // The recurrence lengths of the whole input, which the plan must see
    // through each window of them.
    static RecurrenceScratch scratch;
    std::vector<uint8_t> recurrences(input.size(), 0);
    if (c.recurrences) FindRecurrences(input.data(), input.size(), input.size(), recurrences.data(), &scratch);
    const size_t block = 16384;
    std::vector<uint8_t> window(block + 2 * PLAN_RING);
    size_t windowStart = 0;
    bool windowed = false;
    size_t position = 0;
    int stepsWithStaleMatches = 0;
    int codes = 0;
    int codesWithBonuses = 0;  // codes whose plan took a recurrence bonus anywhere
    int codesTakenWhole = 0;   // codes of a whole longest string, taken without a plan
    bool reused = false;
    while (position < input.size()) {
        const ParsePrices& prices = c.prices[static_cast<size_t>(codes / c.codesEach) % c.prices.size()];
        if (c.prices.size() > 1 && codes > 0 && codes % c.codesEach == 0) SetParsePrices(&plan, prices);
        if (c.recurrences && (!windowed || position >= windowStart + block)) {
            // Lengths from here to past where the codes of the next block
            // can reach, found on the rest of the input.
            const size_t count = std::min(window.size(), input.size() - position);
            FindRecurrences(input.data() + position, input.size() - position, count, window.data(), &scratch);
            SetParseRecurrences(&plan, window.data(), position, position + count);
            windowStart = position;
            windowed = true;
        }
        ApplyWidthRule(&dictionary, &step);
        const uint8_t* here = input.data() + position;
        const size_t available = input.size() - position;
        int32_t length = 0;
        const int32_t code = FindPlannedMatch(&plan, &codec, here, available, &length);
        // A nameable match of PLAN_NICE_LENGTH bytes or more is taken whole
        // at once, and the plan dropped: it holds nothing to check then.
        int32_t frontTerminal = NO_ENTRY;
        const int32_t frontDepth = FreshDepth(here, available, &frontTerminal);
        const bool wholeAtOnce = frontDepth >= PLAN_NICE_LENGTH && frontTerminal < LITERAL_COUNT + step.widthThreshold;
        codesTakenWhole += wholeAtOnce ? 1 : 0;
        if (wholeAtOnce) {
            ASSERT_EQ(code, frontTerminal) << "at " << position;
            ASSERT_EQ(length, frontDepth) << "at " << position;
            ASSERT_EQ(plan.horizon, position) << "the plan is dropped";
        }
        ASSERT_EQ(plan.front, position);
        if (!wholeAtOnce) {
            ASSERT_GT(plan.horizon, position);
            ASSERT_LE(plan.horizon, position + static_cast<size_t>(PLAN_MAX_AHEAD));
        }
        ASSERT_LT(code, LITERAL_COUNT + step.widthThreshold);
        ASSERT_EQ(code, EntryOf(std::string(here, here + length), length)) << "at " << position;

        // Every kept match as a fresh walk finds it, every cost as a fresh
        // plan to the same horizon works it out.
        const size_t span = wholeAtOnce ? 0 : static_cast<size_t>(plan.horizon - position);
        bool bonusAhead = false;
        std::vector<int32_t> cost(span + MAX_STRING_LENGTH + 1);
        for (size_t j = span; j < cost.size(); ++j) {
            cost[j] = PLAN_TAIL_COST * static_cast<int32_t>(span + MAX_STRING_LENGTH - j);
        }
        for (size_t j = span; j-- > 0;) {
            const size_t slot = static_cast<size_t>((position + j) % PLAN_RING);
            int32_t terminal = NO_ENTRY;
            const int32_t depth = FreshDepth(here + j, available - j, &terminal);
            ASSERT_EQ(plan.depth[slot], depth) << "match at " << position + j << ", code at " << position;
            ASSERT_EQ(plan.terminal[slot], terminal) << "match at " << position + j;
            const int32_t growth = prices.growthBonus + prices.growthPerByte * depth;
            const int32_t recurs = recurrences[position + j];
            int32_t best = 9 * BIT_COST + cost[j + 1] - (depth == 1 ? growth : 0);
            for (int32_t l = 2; l <= depth; ++l) {
                const int32_t bonus = (l == depth ? growth : 0) + (recurs > l ? prices.futureBonus : 0);
                bonusAhead = bonusAhead || (recurs > l && prices.futureBonus != 0);
                best = std::min(best, (1 + step.codeWidth) * BIT_COST + cost[j + static_cast<size_t>(l)] - bonus);
            }
            cost[j] = best;
            if (j > 0) {
                ASSERT_EQ(plan.cost[slot], best) << "cost at " << position + j << ", code at " << position;
            }
        }

        codesWithBonuses += bonusAhead ? 1 : 0;

        // The first code as a fresh plan chooses it: of the codes this one
        // can name, the longest of the cheapest.
        const int32_t limit = LITERAL_COUNT + step.widthThreshold;
        const int32_t reach = static_cast<int32_t>(std::min<size_t>(available, MAX_STRING_LENGTH));
        std::vector<int32_t> firstCost(1, 0);
        firstCost.push_back(9 * BIT_COST + cost[1]);
        for (int32_t l = 2, node = here[0]; l <= reach; ++l) {
            node = FindChild(&dictionary, node, here[l - 1]);
            if (node == NO_ENTRY) break;
            const int32_t bonus = recurrences[position] > l ? prices.futureBonus : 0;
            firstCost.push_back(node < limit ? (1 + step.codeWidth) * BIT_COST + cost[static_cast<size_t>(l)] - bonus
                                             : INT32_MAX);
        }
        const int32_t deepest = static_cast<int32_t>(firstCost.size()) - 1;
        if (firstCost.back() != INT32_MAX) firstCost.back() -= prices.growthBonus + prices.growthPerByte * deepest;
        int32_t chosen = 1;
        for (int32_t l = 2; l <= deepest; ++l) {
            if (firstCost[static_cast<size_t>(l)] <= firstCost[static_cast<size_t>(chosen)]) chosen = l;
        }
        if (!wholeAtOnce) {
            ASSERT_EQ(length, chosen) << "first code at " << position;
        }
        NoteStepStart(&plan, &codec);
        const int32_t parent = step.prevCode;
        const int childrenBefore = parent == NO_ENTRY ? 0 : ChildCount(parent);
        const bool full = dictionary.entryCount == DICTIONARY_SIZE;
        uint8_t decoded[MAX_STRING_LENGTH];
        ASSERT_EQ(TakeCodeInto(&dictionary, &step, code, decoded), length);
        // Once the table is full, every new child is a reused entry.
        reused = reused || (full && parent != NO_ENTRY && ChildCount(parent) > childrenBefore);
        NoteStepEnd(&plan, &codec, length);
        stepsWithStaleMatches += plan.staleCount > 0 ? 1 : 0;
        position += static_cast<size_t>(length);
        codes += 1;
    }
    EXPECT_EQ(dictionary.entryCount, DICTIONARY_SIZE);
    EXPECT_TRUE(reused);
    EXPECT_GT(codesTakenWhole, 0) << "no run long enough to take a whole string at once";
    // The kept matches were put right, not merely never changed.
    EXPECT_GT(stepsWithStaleMatches, codes / 20);
    if (c.recurrences) {
        EXPECT_GT(codesWithBonuses, codes / 2);
    }
    printf("%s: %d codes, %d steps changed matches ahead, %d with a recurrence bonus ahead\n", c.name, codes,
           stepsWithStaleMatches, codesWithBonuses);
    ResetDictionary(&dictionary);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Prices, PlanPricing, ::testing::Values(
    PricingCase{"default", {DEFAULT_PRICES}, 1, false},
    PricingCase{"changing_with_recurrences", {{44, 8, 8}, {0, 0, 16}, DEFAULT_PRICES, {24, 4, 40}}, 37, true}),
    codec_testing::CaseName<PricingCase>);
// clang-format on

// The longest recurrence at i, by trying every later start in reach.
int32_t RecurrenceByEveryStart(const std::vector<uint8_t>& input, size_t i)
{
    int32_t best = 0;
    for (size_t q = i + 1; q < input.size() && q - i <= static_cast<size_t>(FUTURE_REACH); ++q) {
        int32_t n = 0;
        while (n <= MAX_STRING_LENGTH && q + static_cast<size_t>(n) < input.size() && input[i + n] == input[q + n]) {
            ++n;
        }
        best = std::max(best, n);
        if (best > MAX_STRING_LENGTH) break;
    }
    return best >= 3 ? best : 0;
}

struct RecurrenceCase {
    const char* name;
    std::vector<uint8_t> input;
    bool chainsShort;  // few starts hash alike: every length is exact
};

TEST(FindRecurrences, GivesTheLongestStringThatStartsAgainInReach)
{
    std::mt19937 generator(99u);
    std::vector<uint8_t> noise(20000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(generator());
    // Noise with copies of earlier stretches at distances in and out of reach.
    std::vector<uint8_t> copies = noise;
    for (size_t at = 6000; at + 200 < copies.size(); at += 997) {
        const size_t distance = 50 + (at * 7) % 6000;
        const size_t length = 3 + at % 140;
        std::copy(copies.begin() + static_cast<long>(at - distance),
                  copies.begin() + static_cast<long>(at - distance + length), copies.begin() + static_cast<long>(at));
    }
    const RecurrenceCase cases[] = {
        {"noise_with_copies", copies, true},
        {"mixed_text_runs_noise", MixedInput(10000, 7u), false},
        {"one_byte_run", std::vector<uint8_t>(9000, 0x55), false},
    };
    static RecurrenceScratch scratch;
    for (const RecurrenceCase& c : cases) {
        // The last positions see only what is in view, as the reference does.
        const size_t count = c.input.size() - 1000;
        std::vector<uint8_t> lengths(count, 0xEE);
        FindRecurrences(c.input.data(), c.input.size(), count, lengths.data(), &scratch);
        int exact = 0;
        int found = 0;
        for (size_t i = 0; i < count; ++i) {
            const int32_t truth = RecurrenceByEveryStart(c.input, i);
            const int32_t got = lengths[i];
            ASSERT_LE(got, truth) << c.name << " at " << i;
            if (got > 0) {
                // A recurrence it reports is one: the string starts again in reach.
                ASSERT_GE(got, 3) << c.name << " at " << i;
                bool again = false;
                for (size_t q = i + 1; !again && q <= i + static_cast<size_t>(FUTURE_REACH); ++q) {
                    again =
                        std::equal(c.input.begin() + static_cast<long>(i), c.input.begin() + static_cast<long>(i) + got,
                                   c.input.begin() + static_cast<long>(q));
                }
                ASSERT_TRUE(again) << c.name << " at " << i;
                found += 1;
            }
            if (c.chainsShort) {
                ASSERT_EQ(got, truth) << c.name << " at " << i;
            }
            exact += got == truth ? 1 : 0;
        }
        printf("%s: %zu positions, %d with a recurrence, %d exact\n", c.name, count, found, exact);
        EXPECT_GT(found, 0) << c.name;
        // Where many starts hash alike only the nearest FUTURE_CHAIN are tried.
        EXPECT_GT(exact, static_cast<int>(count / 2)) << c.name;
    }
}

}  // namespace
