// The encoder's two parses: the longest match the next code can name, and the
// planned match, which keeps the matches and costs of the bytes ahead and puts
// right those that each step's new entries change.
#include "encoder/parse.h"

#include <cstdint>
#include <cstring>

#include "decoder/dictionary.h"

namespace {

// How many bytes a match at the front of `available` bytes may take.
inline int32_t MatchReach(size_t available)
{
    return available < static_cast<size_t>(MAX_STRING_LENGTH) ? static_cast<int32_t>(available) : MAX_STRING_LENGTH;
}

// The deepest entry below `limit` (256 + the width threshold) on the trie
// path along input (available >= 1), at most MAX_STRING_LENGTH bytes; the
// literal input[0] when no string entry qualifies. Its length goes to *length.
int32_t DeepestNameable(const Dictionary* d, int32_t limit, const uint8_t* input, size_t available, int32_t* length)
{
    const size_t reach = static_cast<size_t>(MatchReach(available));
    int32_t node = input[0];
    int32_t best = node;
    int32_t bestLength = 1;
    for (size_t j = 1; j < reach; ++j) {
        node = FindChild(d, node, input[j]);
        if (node == NO_ENTRY) break;
        if (node < limit) {
            best = node;
            bestLength = static_cast<int32_t>(j + 1);
        }
    }
    *length = bestLength;
    return best;
}

}  // namespace

int32_t FindLongestNameableMatch(const CodecState* codec, const uint8_t* input, size_t available, int32_t* matchLength)
{
    return DeepestNameable(&codec->dictionary, LITERAL_COUNT + codec->step.widthThreshold, input, available,
                           matchLength);
}

namespace {

// The longest trie match at input (available >= 1) that continues from
// node, whose string is input's first depth bytes.
int32_t WalkFrom(const Dictionary* d, int32_t node, int32_t depth, const uint8_t* input, size_t available,
                 int32_t* terminal)
{
    const int32_t reach = MatchReach(available);
    while (depth < reach) {
        const int32_t child = FindChild(d, node, input[depth]);
        if (child == NO_ENTRY) break;
        node = child;
        depth += 1;
    }
    *terminal = node;
    return depth;
}

inline size_t Slot(uint64_t position)
{
    return static_cast<size_t>(position % PLAN_RING);
}

// The cheapest cost from position to the horizon; past it the tail price.
inline int32_t CostAt(const ParsePlan& plan, uint64_t position)
{
    return position < plan.horizon ? plan.cost[Slot(position)]
                                   : PLAN_TAIL_COST * static_cast<int32_t>(plan.horizon + MAX_STRING_LENGTH - position);
}

// Walks the match at position (j bytes past front) from node, whose string
// is its first `from` bytes, and keeps it, with the count of its entry.
inline void KeepMatch(ParsePlan* plan, const Dictionary* d, uint64_t position, size_t j, int32_t node, int32_t from,
                      const uint8_t* input, size_t available)
{
    const size_t slot = Slot(position);
    int32_t terminal = NO_ENTRY;
    plan->depth[slot] = WalkFrom(d, node, from, input + j, available - j, &terminal);
    plan->terminal[slot] = terminal;
    plan->endingAt[terminal] += 1;
}

// What the plan takes off a whole match of `length` bytes.
inline int32_t GrowthBonus(const ParsePrices& prices, int32_t length)
{
    return prices.growthBonus + prices.growthPerByte * length;
}

// What the plan takes off a code of `length` bytes at position whose string
// and the byte after it start again soon.
inline int32_t RecurrenceBonus(const ParsePlan& plan, uint64_t position, int32_t length)
{
    return plan.future[Slot(position)] > length ? plan.prices.futureBonus : 0;
}

inline uint32_t HashOfThree(const uint8_t* bytes)
{
    const uint32_t v =
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16;
    return (v * 2654435761u) >> (32 - FUTURE_HASH_BITS);
}

// The bytes a and b begin with alike, at most cap, compared eight at a
// time: on runs, a string may match up to 100 bytes at every try.
inline size_t CommonPrefix(const uint8_t* a, const uint8_t* b, size_t cap)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte that differs is the lowest");
    size_t n = 0;
    while (n + 8 <= cap) {
        uint64_t x;
        uint64_t y;
        memcpy(&x, a + n, sizeof x);
        memcpy(&y, b + n, sizeof y);
        if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < cap && a[n] == b[n]) ++n;
    return n;
}

// The recurrence length the plan keeps for a position entering it.
inline int32_t RecurrenceAt(const ParsePlan& plan, uint64_t position)
{
    if (position < plan.recurrencesFirst || position >= plan.recurrencesEnd) return 0;
    return plan.recurrences[position - plan.recurrencesFirst];
}

}  // namespace

void FindRecurrences(const uint8_t* input, size_t available, size_t count, uint8_t* lengths, RecurrenceScratch* scratch)
{
    // Chains of the positions whose three bytes hash alike, each linked to
    // the next later one, made back to front over every position a string
    // at one of the count may start again at.
    const size_t starts = available >= 3 ? available - 2 : 0;
    size_t span = count + static_cast<size_t>(FUTURE_REACH) + 1;
    if (span > starts) span = starts;
    for (int32_t& head : scratch->head) {
        head = -1;
    }
    scratch->next.resize(span);
    for (size_t q = span; q-- > 0;) {
        const uint32_t h = HashOfThree(input + q);
        scratch->next[q] = scratch->head[h];
        scratch->head[h] = static_cast<int32_t>(q);
    }
    for (size_t i = 0; i < count; ++i) {
        int32_t best = 0;
        int32_t q = i < span ? scratch->next[i] : -1;
        for (int32_t tried = 0; tried < FUTURE_CHAIN && q >= 0 && static_cast<size_t>(q) - i <= FUTURE_REACH; ++tried) {
            size_t cap = available - static_cast<size_t>(q);
            if (cap > static_cast<size_t>(MAX_STRING_LENGTH + 1)) cap = MAX_STRING_LENGTH + 1;
            const size_t n = CommonPrefix(input + i, input + q, cap);
            if (static_cast<int32_t>(n) > best) {
                best = static_cast<int32_t>(n);
                if (n == cap) break;
            }
            q = scratch->next[static_cast<size_t>(q)];
        }
        lengths[i] = static_cast<uint8_t>(best >= 3 ? best : 0);
    }
}

void SetParseRecurrences(ParsePlan* plan, const uint8_t* lengths, uint64_t first, uint64_t end)
{
    plan->recurrences = lengths;
    plan->recurrencesFirst = first;
    plan->recurrencesEnd = end;
}

void ResetParsePlan(ParsePlan* plan, const ParsePrices& prices)
{
    plan->prices = prices;
    SetParseRecurrences(plan, nullptr, 0, 0);
    for (int32_t slot = 0; slot < PLAN_RING; ++slot) {
        plan->future[slot] = 0;
    }
    plan->front = 0;
    plan->horizon = 0;
    plan->dirty = 0;
    plan->codeWidth = 0;
    plan->stepParent = NO_ENTRY;
    plan->staleCount = 0;
    for (int32_t entry = 0; entry < DICTIONARY_SIZE; ++entry) {
        plan->endingAt[entry] = 0;
        plan->newChild[entry] = false;
    }
}

void SetParsePrices(ParsePlan* plan, const ParsePrices& prices)
{
    plan->prices = prices;
    if (plan->horizon > plan->front) plan->dirty = plan->horizon - 1;
}

int32_t FindPlannedMatch(ParsePlan* plan, const CodecState* codec, const uint8_t* input, size_t available,
                         int32_t* matchLength)
{
    const Dictionary* const d = &codec->dictionary;
    const CodeStep& step = codec->step;
    const ParsePrices& prices = plan->prices;
    const int32_t literalCost = 9 * BIT_COST;
    const int32_t indexCost = (1 + step.codeWidth) * BIT_COST;
    const uint64_t front = plan->front;

    // Matches a step may have changed: walked on from where they ended.
    for (int32_t i = 0; i < plan->staleCount; ++i) {
        const uint64_t position = plan->front + static_cast<uint64_t>(plan->stale[i]);
        const size_t slot = Slot(position);
        const size_t j = static_cast<size_t>(position - front);
        const int32_t before = plan->depth[slot];
        plan->endingAt[plan->terminal[slot]] -= 1;
        if (before < 0) {
            // Its entry was given a new string: walk again from the start.
            KeepMatch(plan, d, position, j, input[j], 1, input, available);
        } else {
            KeepMatch(plan, d, position, j, plan->terminal[slot], before, input, available);
        }
        if (plan->depth[slot] != (before < 0 ? -before : before) && position > plan->dirty) plan->dirty = position;
    }
    plan->staleCount = 0;

    // A nameable match of PLAN_NICE_LENGTH bytes or more at the front is
    // taken at once, as zlib's nice_length: no plan beats it by enough to pay
    // for working one out, on zeros and long runs at every code. The plan is
    // dropped, to be made afresh for the bytes after it when next needed.
    // Within the horizon the plan holds the front's match already.
    int32_t longest = NO_ENTRY;
    int32_t longestLength = 0;
    if (front < plan->horizon) {
        longest = plan->terminal[Slot(front)];
        longestLength = plan->depth[Slot(front)];
    } else {
        longestLength = WalkFrom(d, input[0], 1, input, available, &longest);
    }
    if (longestLength >= PLAN_NICE_LENGTH && longest < LITERAL_COUNT + step.widthThreshold) {
        for (uint64_t position = front; position < plan->horizon; ++position) {
            plan->endingAt[plan->terminal[Slot(position)]] -= 1;
        }
        plan->horizon = front;
        plan->dirty = front;
        *matchLength = longestLength;
        return longest;
    }

    // Move the horizon when it comes near; the new positions get their
    // matches and every cost is worked out again.
    const uint64_t farthest = front + (available < static_cast<size_t>(PLAN_MAX_AHEAD) ? available : PLAN_MAX_AHEAD);
    if (plan->horizon < front + PLAN_MIN_AHEAD && farthest > plan->horizon) {
        for (uint64_t position = plan->horizon > front ? plan->horizon : front; position < farthest; ++position) {
            const size_t j = static_cast<size_t>(position - front);
            KeepMatch(plan, d, position, j, input[j], 1, input, available);
            plan->future[Slot(position)] = RecurrenceAt(*plan, position);
        }
        plan->horizon = farthest;
        plan->dirty = farthest - 1;
    }

    // A wider code changes every cost.
    if (plan->codeWidth != step.codeWidth && plan->horizon > front) plan->dirty = plan->horizon - 1;
    plan->codeWidth = step.codeWidth;

    // Costs from the highest changed position back to the one after front,
    // each the cheapest of the codes there (a literal, index codes of 2 to
    // depth bytes), the whole match less its GrowthBonus. The costs ahead
    // within the horizon come straight from the ring, those past it from
    // the tail price; index codes shorter than `recurs` take the recurrence
    // bonus (RecurrenceBonus).
    for (uint64_t position = plan->dirty; position > front; --position) {
        const size_t slot = Slot(position);
        const int32_t depth = plan->depth[slot];
        const int32_t recurs = plan->future[slot];
        int32_t best = literalCost + CostAt(*plan, position + 1) - (depth == 1 ? GrowthBonus(prices, 1) : 0);
        const int32_t inside = static_cast<int32_t>(plan->horizon - position) - 1;
        const int32_t lastShorter = depth - 1;
        int32_t ahead = INT32_MAX / 2;  // the cheapest cost ahead of a shorter code, less its bonus
        int32_t length = 2;
        for (; length <= lastShorter && length <= inside; ++length) {
            const int32_t cost =
                plan->cost[Slot(position + static_cast<uint64_t>(length))] - (length < recurs ? prices.futureBonus : 0);
            if (cost < ahead) ahead = cost;
        }
        for (; length <= lastShorter; ++length) {
            const int32_t cost =
                CostAt(*plan, position + static_cast<uint64_t>(length)) - (length < recurs ? prices.futureBonus : 0);
            if (cost < ahead) ahead = cost;
        }
        if (indexCost + ahead < best) best = indexCost + ahead;
        if (depth >= 2) {
            const int32_t whole = indexCost + CostAt(*plan, position + static_cast<uint64_t>(depth)) -
                                  RecurrenceBonus(*plan, position, depth) - GrowthBonus(prices, depth);
            if (whole < best) best = whole;
        }
        plan->cost[slot] = best;
    }
    plan->dirty = front;

    // The first code: only entries this code can name, the longest of the
    // cheapest; the whole match (named or not) less its GrowthBonus.
    const int32_t limit = LITERAL_COUNT + step.widthThreshold;
    const int32_t reach = MatchReach(available);
    const int32_t unnamed = INT32_MAX;
    int32_t entries[MAX_STRING_LENGTH + 1];
    int32_t costs[MAX_STRING_LENGTH + 1];
    entries[1] = input[0];
    costs[1] = literalCost + CostAt(*plan, front + 1);
    int32_t deepest = 1;
    for (int32_t length = 2; length <= reach; ++length) {
        const int32_t node = FindChild(d, entries[length - 1], input[length - 1]);
        if (node == NO_ENTRY) break;
        entries[length] = node;
        costs[length] = node < limit ? indexCost + CostAt(*plan, front + static_cast<uint64_t>(length)) -
                                           RecurrenceBonus(*plan, front, length)
                                     : unnamed;
        deepest = length;
    }
    if (costs[deepest] != unnamed) costs[deepest] -= GrowthBonus(prices, deepest);
    int32_t best = entries[1];
    int32_t bestLength = 1;
    for (int32_t length = 2; length <= deepest; ++length) {
        if (costs[length] <= costs[bestLength]) {
            best = entries[length];
            bestLength = length;
        }
    }
    *matchLength = bestLength;
    return best;
}

void NoteStepStart(ParsePlan* plan, const CodecState* codec)
{
    const CodeStep& step = codec->step;
    plan->stepParent = step.prevCode;
    if (step.prevCode != NO_ENTRY) {
        for (int32_t w = 0; w < CHILD_WORDS; ++w) {
            plan->rowBefore[w] = codec->dictionary.childBits[step.prevCode][w];
        }
    }
}

void NoteStepEnd(ParsePlan* plan, const CodecState* codec, int32_t length)
{
    const Dictionary* const d = &codec->dictionary;
    const uint64_t left = plan->front + static_cast<uint64_t>(length);
    for (uint64_t position = plan->front; position < left && position < plan->horizon; ++position) {
        plan->endingAt[plan->terminal[Slot(position)]] -= 1;
    }
    plan->front = left;
    if (plan->horizon < plan->front) plan->horizon = plan->front;
    if (plan->dirty < plan->front) plan->dirty = plan->front;
    const int32_t parent = plan->stepParent;
    if (parent == NO_ENTRY) return;
    int32_t added[LITERAL_COUNT];
    int32_t addedCount = 0;
    for (int32_t w = 0; w < CHILD_WORDS; ++w) {
        uint64_t fresh = d->childBits[parent][w] & ~plan->rowBefore[w];
        while (fresh != 0) {
            const int32_t b = w * 64 + __builtin_ctzll(fresh);
            fresh &= fresh - 1;
            added[addedCount++] = FindChild(d, parent, b);
        }
    }
    // The matches to look at again: those that end at the parent, which may
    // go on into a new child, and those that end at a reused entry (now a
    // new child), walked again from the start, their old depth kept negated.
    int32_t affected = addedCount == 0 ? 0 : plan->endingAt[parent];
    for (int32_t i = 0; i < addedCount; ++i) {
        plan->newChild[added[i]] = true;
        affected += plan->endingAt[added[i]];
    }
    for (uint64_t position = plan->front; affected > 0 && position < plan->horizon; ++position) {
        const size_t slot = Slot(position);
        const int32_t terminal = plan->terminal[slot];
        if (terminal == parent || plan->newChild[terminal]) {
            if (terminal != parent) plan->depth[slot] = -plan->depth[slot];
            plan->stale[plan->staleCount++] = static_cast<int32_t>(position - plan->front);
            affected -= 1;
        }
    }
    for (int32_t i = 0; i < addedCount; ++i) {
        plan->newChild[added[i]] = false;
    }
}
