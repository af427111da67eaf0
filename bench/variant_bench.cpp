// The script runtime's value type: copies, conversions and comparisons per operation.
#include "platform/base/variant.h"

#include <benchmark/benchmark.h>

using vmo::Variant;

static void copyNumber(benchmark::State& s)
{
    Variant a(42);
    for (auto _ : s) {
        // The copy is made and destroyed inside the loop, so both are in the figure. DoNotOptimize
        // keeps the compiler from dropping a copy that nobody reads.
        Variant b = a;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(copyNumber);

static void copyString(benchmark::State& s)
{
    Variant a(QStringLiteral("a shared text"));
    for (auto _ : s) {
        Variant b = a;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(copyString);

static void doubleToInt(benchmark::State& s)
{
    Variant a(2.5);
    for (auto _ : s)
        benchmark::DoNotOptimize(a.toInt());
}
BENCHMARK(doubleToInt);

static void textToDouble(benchmark::State& s)
{
    Variant a(QStringLiteral("1234.5678"));
    for (auto _ : s)
        benchmark::DoNotOptimize(a.toDouble());
}
BENCHMARK(textToDouble);

static void doubleToText(benchmark::State& s)
{
    Variant a(1234.5678);
    for (auto _ : s)
        benchmark::DoNotOptimize(a.toString());
}
BENCHMARK(doubleToText);

static void compareMixed(benchmark::State& s)
{
    // One operand is an integer and the other a double, so the comparison has to bridge two types
    // each time.
    Variant a(7), b(7.5);
    for (auto _ : s)
        benchmark::DoNotOptimize(Variant::compare(a, b));
}
BENCHMARK(compareMixed);

static void arrayCopyOnWrite(benchmark::State& s)
{
    Variant a = Variant::arrayOf(std::vector<Variant>(100, Variant(1)));
    for (auto _ : s) {
        // A new b in each iteration starts out shared with a, so every write pays for the full
        // copy. Writing to a itself would leave nothing to detach from after the first round.
        Variant b = a;               // shares
        b.arrayRef().at(0) = Variant(2); // detaches: copies 100 items
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(arrayCopyOnWrite);
