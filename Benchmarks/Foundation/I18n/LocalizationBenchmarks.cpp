// Translated text lookups beside a plain string-to-string hash map of the
// same keys, and the category of counts under a parsed plural rule beside the
// same rule written by hand in C++.
//
// The lookup case is a game's usual stack: three tables (say the base game,
// an expansion and a patch), language "pt-BR" whose texts live under "pt",
// so every key first misses "pt-BR" in all three tables, then is found under
// "pt" in one of them. The peer holds the final texts in one map and does
// nothing else.

#include "Foundation/I18n/Localization.h"
#include "PeerRatio.h"

#include <absl/container/flat_hash_map.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using StringView = core::BasicStringView<char8_t>;

constexpr std::size_t kKeyCount = 10000;
constexpr int kRepetitions = 5;

StringView ViewOf(std::string const& text)
{
    return StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

struct Texts
{
    std::vector<std::string> keys;
    std::vector<std::string> texts;

    Texts()
    {
        for (std::size_t index = 0; index < kKeyCount; ++index)
        {
            keys.push_back("ui.menu." + std::to_string(index * 7919 % 100003) + ".label");
            texts.push_back("Texto traduzido " + std::to_string(index));
        }
    }
};

Texts const& SharedTexts()
{
    static Texts const texts;
    return texts;
}

void TextLookup_Quoravel(benchmark::State& state)
{
    Texts const& data = SharedTexts();
    i18n::StringTable tables[3];
    for (i18n::StringTable& table : tables)
    {
        table.AddLocale(StringView(u8"en"));
        table.AddLocale(StringView(u8"pt"));
    }
    for (std::size_t index = 0; index < kKeyCount; ++index)
        tables[index % 3].Set(ViewOf(data.keys[index]), StringView(u8"pt"), ViewOf(data.texts[index]));
    i18n::Localization localization;
    for (i18n::StringTable const& table : tables)
        localization.AddTable(&table);
    localization.SetLanguage(StringView(u8"pt-BR"));
    localization.SetFallbackLanguage(StringView(u8"en"));

    for (auto _ : state)
    {
        std::size_t bytes = 0;
        for (std::string const& key : data.keys)
            bytes += localization.Text(ViewOf(key)).Size();
        benchmark::DoNotOptimize(bytes);
    }
    if (!localization.MissingKeys().IsEmpty())
        state.SkipWithError("a key was missing");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kKeyCount));
}

void TextLookup_AbseilFlat(benchmark::State& state)
{
    Texts const& data = SharedTexts();
    absl::flat_hash_map<std::string, std::string> map;
    for (std::size_t index = 0; index < kKeyCount; ++index)
        map.emplace(data.keys[index], data.texts[index]);

    for (auto _ : state)
    {
        std::size_t bytes = 0;
        for (std::string const& key : data.keys)
        {
            auto const found = map.find(key);
            bytes += found != map.end() ? found->second.size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kKeyCount));
}

// The rule of languages with one, few and many forms.
constexpr char8_t kRule[] =
    u8"one: n % 10 = 1 and n % 100 != 11; few: n % 10 = 2..4 and n % 100 != 12..14; many: n != 0";
constexpr core::i64 kCountLimit = 4096;

i18n::PluralCategory HandWritten(core::i64 count)
{
    core::u64 const n = count < 0 ? core::u64(0) - static_cast<core::u64>(count) : static_cast<core::u64>(count);
    core::u64 const tens = n % 10;
    core::u64 const hundreds = n % 100;
    if (tens == 1 && hundreds != 11)
        return i18n::PluralCategory::One;
    if (tens >= 2 && tens <= 4 && !(hundreds >= 12 && hundreds <= 14))
        return i18n::PluralCategory::Few;
    if (n != 0)
        return i18n::PluralCategory::Many;
    return i18n::PluralCategory::Other;
}

void CategoryOf_Quoravel(benchmark::State& state)
{
    i18n::PluralRule rule;
    if (!rule.Parse(StringView(kRule), nullptr))
        state.SkipWithError("the rule did not parse");
    for (core::i64 count = 0; count < kCountLimit; ++count)
        if (rule.CategoryOf(count) != HandWritten(count))
            state.SkipWithError("the rule and the hand-written function disagree");
    for (auto _ : state)
    {
        unsigned sum = 0;
        for (core::i64 count = 0; count < kCountLimit; ++count)
        {
            core::i64 value = count;
            benchmark::DoNotOptimize(value);
            sum += static_cast<unsigned>(rule.CategoryOf(value));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCountLimit);
}

void CategoryOf_HandWritten(benchmark::State& state)
{
    for (auto _ : state)
    {
        unsigned sum = 0;
        for (core::i64 count = 0; count < kCountLimit; ++count)
        {
            // Both sides hide the count, so that neither loop is folded into
            // a closed form.
            core::i64 value = count;
            benchmark::DoNotOptimize(value);
            sum += static_cast<unsigned>(HandWritten(value));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCountLimit);
}

BENCHMARK(TextLookup_Quoravel)->Name("TextLookup/Quoravel")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(TextLookup_AbseilFlat)->Name("TextLookup/AbseilFlat")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(CategoryOf_Quoravel)->Name("CategoryOf/Quoravel")->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(CategoryOf_HandWritten)
    ->Name("CategoryOf/HandWritten")
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Single-threaded cases: the median of the measuring thread's CPU time
    // leaves out the time it waited for a processor on a loaded machine.
    return quoravel::bench::RunWithPeerRatios(argc, argv, {.repetitions = 5, .threadCpuTime = true});
}
